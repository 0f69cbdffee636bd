// The committed models read back through the project's own readers, are
// well formed, and fit the scene: sizes after fitting, front directions,
// the sub-parts the scene repaints, wheels clear of the bodies.
#include <LinearMath/btQuaternion.h>
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "MeshCheck.h"
#include "mesh/btTriangleMeshEx.h"

namespace {

namespace fs = std::filesystem;

const std::string kMedia = std::string(QUORVEL_SOURCE_DIR) + "/Media/";
const btQuaternion kHalfTurnY(btVector3(0, 1, 0), SIMD_PI);

// Loads a model as the scene does and returns what the readers printed.
std::string loadModel(const std::string& rel, btTriangleMeshEx& mesh, bool* ok = nullptr) {
    testing::internal::CaptureStdout();
    const bool loaded = mesh.loadFromFile((kMedia + rel).c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    if (ok) *ok = loaded;
    return out;
}

media_test::Soup soupOf(const btTriangleMeshEx& mesh, int onlySubPart = -1) {
    media_test::Soup s;
    for (int i = 0; i < mesh.meshSubParts.size(); ++i) {
        if (onlySubPart >= 0 && i != onlySubPart) continue;
        const btMeshSubPart& part = mesh.meshSubParts[i];
        const auto& verts = mesh.meshSubParts[mesh.getVertsSource(i)].verts;
        const int base = static_cast<int>(s.points.size());
        for (int v = 0; v < verts.size(); ++v) s.points.push_back({verts[v].x(), verts[v].y(), verts[v].z()});
        for (int t = 0; t + 2 < part.inds.size(); t += 3) {
            s.triangles.push_back({base + part.inds[t], base + part.inds[t + 1], base + part.inds[t + 2]});
        }
    }
    return s;
}

struct Box {
    btVector3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    btVector3 center() const { return (lo + hi) * 0.5f; }
    btVector3 size() const { return hi - lo; }
};

// Bounds of the vertices one sub-part's triangles use.
Box subPartBox(const btTriangleMeshEx& mesh, int i) {
    Box b;
    const auto& verts = mesh.meshSubParts[mesh.getVertsSource(i)].verts;
    const auto& inds = mesh.meshSubParts[i].inds;
    for (int k = 0; k < inds.size(); ++k) {
        b.lo.setMin(verts[inds[k]]);
        b.hi.setMax(verts[inds[k]]);
    }
    return b;
}

int triangleCount(const btTriangleMeshEx& mesh) {
    int n = 0;
    for (int i = 0; i < mesh.meshSubParts.size(); ++i) n += mesh.meshSubParts[i].inds.size() / 3;
    return n;
}

struct ModelFile {
    const char* path;
    int subParts;
    std::vector<int> texturedSubParts;
};
void PrintTo(const ModelFile& c, std::ostream* out) { *out << c.path; }

const ModelFile kModels[] = {
    {"wheel/wheel.obj", 2, {0, 1}},
    {"car/car.obj", 6, {}},
    {"truck/engine/truckEngine.obj", 7, {}},
    {"truck/trailer/truckTrailer.obj", 5, {0}},
    {"forklift/forklift.obj", 6, {}},
    {"forklift/forks.obj", 2, {}},
    {"wooddenBlock/wooddenBlock.obj", 2, {0, 1}},
    {"train/wheel/trainWheel.obj", 2, {}},
    {"train/locomotive/trainLocomotive.obj", 7, {}},
    {"train/wagon/trainWagon.obj", 5, {}},
    {"train/wagon2/trainWagon2.obj", 4, {}},
};

class ModelFileTest : public ::testing::TestWithParam<ModelFile> {};

TEST_P(ModelFileTest, LoadsWithoutAMessage) {
    btTriangleMeshEx mesh;
    bool ok = false;
    EXPECT_EQ(loadModel(GetParam().path, mesh, &ok), "");
    EXPECT_TRUE(ok);
    EXPECT_EQ(mesh.meshSubParts.size(), GetParam().subParts);
}

TEST_P(ModelFileTest, IsClosedOutwardWoundAndOfModerateSize) {
    btTriangleMeshEx mesh;
    loadModel(GetParam().path, mesh);
    const int triangles = triangleCount(mesh);
    EXPECT_GE(triangles, 150);
    EXPECT_LE(triangles, 1500);
    for (int i = 0; i < mesh.meshSubParts.size(); ++i) {
        const int vertexCount = mesh.meshSubParts[mesh.getVertsSource(i)].verts.size();
        for (int k = 0; k < mesh.meshSubParts[i].inds.size(); ++k) {
            ASSERT_GE(mesh.meshSubParts[i].inds[k], 0);
            ASSERT_LT(mesh.meshSubParts[i].inds[k], vertexCount);
        }
    }
    const auto r = media_test::checkSoup(soupOf(mesh));
    EXPECT_EQ(r.degenerate, 0);
    EXPECT_EQ(r.unmatchedEdges, 0);
    EXPECT_EQ(r.inwardComponents, 0);
    EXPECT_GT(r.volume, 0);
}

TEST_P(ModelFileTest, TexturedSubPartsFindTheirImageAndCoordinates) {
    btTriangleMeshEx mesh;
    loadModel(GetParam().path, mesh);
    const auto& textured = GetParam().texturedSubParts;
    for (int i = 0; i < mesh.meshSubParts.size(); ++i) {
        SCOPED_TRACE(i);
        const btMeshSubPart& part = mesh.meshSubParts[i];
        const bool wanted = std::find(textured.begin(), textured.end(), i) != textured.end();
        if (!wanted) {
            EXPECT_STREQ(part.path, "");
            continue;
        }
        ASSERT_STRNE(part.path, "");
        int w = 0, h = 0, channels = 0;
        EXPECT_TRUE(stbi_info(part.path, &w, &h, &channels)) << part.path;
        EXPECT_EQ(channels, 3);
        EXPECT_EQ(part.texcoordInds.size(), part.inds.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Media, ModelFileTest, ::testing::ValuesIn(kModels), [](const auto& info) {
    std::string name = fs::path(info.param.path).stem().string();
    return name;
});

// --- Fitting, as the scene does it ---------------------------------------

void fitCar(btTriangleMeshEx& m) {
    m.centerAtOrigin();
    m.scaleToHeight(1.5f);
}
void fitTruck(btTriangleMeshEx& m) {
    m.centerAtOrigin();
    m.scaleToHeight(3);
    m.rotate(kHalfTurnY);
}
void fitTrailer(btTriangleMeshEx& m, float truckWidth) {
    m.centerAtOrigin();
    m.rotate(kHalfTurnY);
    m.scaleToWidth(truckWidth);
}
void fitForklift(btTriangleMeshEx& m) { m.scaleToHeight(3); }
void fitTrainBody(btTriangleMeshEx& m) {
    m.centerAtOrigin();
    m.rotate(kHalfTurnY);
    m.scaleToWidth(3);
}

struct Fitted {
    const char* path;
    std::function<void(btTriangleMeshEx&)> fit;
    btVector3 extents;
};

TEST(MediaFitting, ExtentsAfterTheScenesFittingAreTheDesignedOnes) {
    const Fitted cases[] = {
        {"car/car.obj", fitCar, {2.0f, 1.5f, 4.6f}},
        {"truck/engine/truckEngine.obj", fitTruck, {2.6f, 3.0f, 6.0f}},
        {"truck/trailer/truckTrailer.obj", [](btTriangleMeshEx& m) { fitTrailer(m, 2.6f); }, {2.6f, 3.2f, 9.0f}},
        {"forklift/forklift.obj", fitForklift, {2.0f, 3.0f, 4.0f}},
        {"train/locomotive/trainLocomotive.obj", fitTrainBody, {3.0f, 4.0f, 10.8f}},
        {"train/wagon/trainWagon.obj", fitTrainBody, {3.0f, 3.6f, 9.0f}},
        {"train/wagon2/trainWagon2.obj", fitTrainBody, {3.0f, 3.4f, 9.0f}},
        {"wooddenBlock/wooddenBlock.obj",
         [](btTriangleMeshEx& m) {
             m.centerAtOrigin();
             m.scaleToHeight(1);
         },
         {2.0f, 1.0f, 1.0f}},
        {"wheel/wheel.obj",
         [](btTriangleMeshEx& m) {
             m.centerAtOrigin();
             m.scaleToHeight(1);
         },
         {0.42f, 1.0f, 1.0f}},
        {"train/wheel/trainWheel.obj",
         [](btTriangleMeshEx& m) {
             m.centerAtOrigin();
             m.scaleToHeight(0.84f);
         },
         {0.525f, 0.84f, 0.84f}},
    };
    for (const Fitted& c : cases) {
        SCOPED_TRACE(c.path);
        btTriangleMeshEx mesh;
        loadModel(c.path, mesh);
        c.fit(mesh);
        const btVector3 e = mesh.getExtents();
        EXPECT_NEAR(e.x(), c.extents.x(), 0.002);
        EXPECT_NEAR(e.y(), c.extents.y(), 0.002);
        EXPECT_NEAR(e.z(), c.extents.z(), 0.002);
    }
}

// Front directions, read off parts that only the front or the back has.
TEST(MediaFitting, ModelsFaceTheWayTheSceneExpects) {
    struct Facing {
        const char* path;
        int subPart;
        float sign;  // of the sub-part's centre z in the file's own frame
    };
    const Facing cases[] = {
        {"car/car.obj", 3, 1},                            // headlights at +z
        {"car/car.obj", 4, -1},                           // tail lights at -z
        {"truck/engine/truckEngine.obj", 4, -1},          // headlights at -z
        {"truck/engine/truckEngine.obj", 5, 1},           // tail lights at +z
        {"truck/trailer/truckTrailer.obj", 4, 1},         // tail lights at +z
        {"forklift/forklift.obj", 5, 1},                  // headlights at +z
        {"train/locomotive/trainLocomotive.obj", 4, -1},  // cab glass near the front
    };
    for (const Facing& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " sub-part " + std::to_string(c.subPart));
        btTriangleMeshEx mesh;
        loadModel(c.path, mesh);
        mesh.centerAtOrigin();
        EXPECT_GT(subPartBox(mesh, c.subPart).center().z() * c.sign, 0.5f);
    }
    // The forks' tines point along +z from the carriage at z = 0.
    btTriangleMeshEx forks;
    loadModel("forklift/forks.obj", forks);
    const Box tines = subPartBox(forks, 1);
    EXPECT_NEAR(tines.hi.z(), forks.getCenter().z() + forks.getHalfExtents().z(), 1e-4);
    EXPECT_GT(tines.size().z(), 0.8f * forks.getExtents().z());
    // The road wheel's hub is on its outer face, +x.
    btTriangleMeshEx wheel;
    loadModel("wheel/wheel.obj", wheel);
    wheel.centerAtOrigin();
    float hubX = -1;
    const auto& verts = wheel.meshSubParts[0].verts;
    for (int k = 0; k < wheel.meshSubParts[1].inds.size(); ++k) {
        const btVector3& v = verts[wheel.meshSubParts[1].inds[k]];
        if (std::hypot(v.y(), v.z()) < 0.01f) hubX = std::max(hubX, v.x());
    }
    EXPECT_GT(hubX, 0.1f);
}

// The scene repaints the locomotive's third sub-part and the wagons' first:
// those must be the bodies.
TEST(MediaFitting, RepaintedSubPartsAreTheTrainBodies) {
    const std::pair<const char*, int> cases[] = {{"train/locomotive/trainLocomotive.obj", 2},
                                                 {"train/wagon/trainWagon.obj", 0},
                                                 {"train/wagon2/trainWagon2.obj", 0}};
    for (const auto& [path, subPart] : cases) {
        SCOPED_TRACE(path);
        btTriangleMeshEx mesh;
        loadModel(path, mesh);
        const btVector3 whole = mesh.getExtents();
        const btVector3 body = subPartBox(mesh, subPart).size();
        EXPECT_GT(body.z(), 0.9f * whole.z());
        EXPECT_GT(body.y(), 0.7f * whole.y());
        EXPECT_GT(body.x(), 0.85f * whole.x());
    }
}

// Consecutive couplings only meet at start when the locomotive is 1.2 times
// as long as the first wagon (the odd wagon model).
TEST(MediaFitting, LocomotiveLengthLetsTheFirstCouplingMeet) {
    btTriangleMeshEx loco, wagon2;
    loadModel("train/locomotive/trainLocomotive.obj", loco);
    loadModel("train/wagon2/trainWagon2.obj", wagon2);
    fitTrainBody(loco);
    fitTrainBody(wagon2);
    EXPECT_NEAR(loco.getExtents().z(), 1.2f * wagon2.getExtents().z(), 0.01);
}

// --- Wheels against bodies ------------------------------------------------

struct Wheel {
    btVector3 center;
    float radius, width;  // axle along x
};

// Points of the body that must stay out of the wheels: vertices, edge
// middles and triangle centres.
std::vector<btVector3> samplePoints(const btTriangleMeshEx& mesh) {
    std::vector<btVector3> out;
    const auto soup = soupOf(mesh);
    for (const auto& t : soup.triangles) {
        btVector3 p[3];
        for (int k = 0; k < 3; ++k) {
            const auto& q = soup.points[t[k]];
            p[k] = btVector3(float(q.x), float(q.y), float(q.z));
        }
        for (int k = 0; k < 3; ++k) {
            out.push_back(p[k]);
            out.push_back((p[k] + p[(k + 1) % 3]) * 0.5f);
        }
        out.push_back((p[0] + p[1] + p[2]) / 3);
    }
    return out;
}

int pointsInsideWheels(const btTriangleMeshEx& body, const std::vector<Wheel>& wheels) {
    const float tolerance = 0.01f;
    int inside = 0;
    for (const btVector3& p : samplePoints(body)) {
        for (const Wheel& w : wheels) {
            const btVector3 d = p - w.center;
            if (std::fabs(d.x()) < w.width / 2 - tolerance &&
                d.y() * d.y() + d.z() * d.z() < (w.radius - tolerance) * (w.radius - tolerance)) {
                ++inside;
            }
        }
    }
    return inside;
}

// Pairs at the given lengthwise positions, at x = +-x and height y.
std::vector<Wheel> pairs(float x, float y, std::initializer_list<float> zs, float r, float w) {
    std::vector<Wheel> out;
    for (float z : zs) {
        out.push_back({btVector3(x, y, z), r, w});
        out.push_back({btVector3(-x, y, z), r, w});
    }
    return out;
}

class MediaWheels : public ::testing::Test {
protected:
    void SetUp() override {
        loadModel("wheel/wheel.obj", wheel);
        wheel.centerAtOrigin();
    }
    btTriangleMeshEx wheel;
};

TEST_F(MediaWheels, CarWheelsSitInTheArches) {
    btTriangleMeshEx car;
    loadModel("car/car.obj", car);
    fitCar(car);
    wheel.scaleToHeight(0.75f);
    const btVector3 E = car.getExtents(), W = wheel.getExtents();
    // The builder's automatic wheel offset.
    const float x = 0.5f * E.x() - 0.25f * W.x(), y = -0.5f * E.y() - 0.25f * W.z(), z = 0.5f * E.z() - 0.5f * W.z();
    EXPECT_EQ(pointsInsideWheels(car, pairs(x, y, {z, -z}, W.z() / 2, W.x())), 0);
}

TEST_F(MediaWheels, TruckAndTrailerWheelsClearTheirBodies) {
    btTriangleMeshEx truck, trailer;
    loadModel("truck/engine/truckEngine.obj", truck);
    fitTruck(truck);
    const btVector3 T = truck.getExtents();
    wheel.scaleToWidth(0.2f * T.x());
    const btVector3 W = wheel.getExtents();
    const float r = W.z() / 2, s = 2.25f * r;
    const float z = 0.4f * T.z();
    EXPECT_EQ(pointsInsideWheels(truck, pairs(0.45f * T.x(), -0.55f * T.y(), {z, -z + s, -z}, r, W.x())), 0);

    loadModel("truck/trailer/truckTrailer.obj", trailer);
    fitTrailer(trailer, T.x());
    const btVector3 R = trailer.getExtents();
    const float rz = 0.45f * R.z();
    EXPECT_EQ(
        pointsInsideWheels(trailer, pairs(0.45f * R.x(), -0.45f * R.y() - 0.15625f * T.y(), {-rz + s, -rz}, r, W.x())),
        0);
}

TEST_F(MediaWheels, ForkliftWheelsAndForksFitItsOrigin) {
    btTriangleMeshEx forklift, forks;
    loadModel("forklift/forklift.obj", forklift);
    fitForklift(forklift);
    wheel.scaleToHeight(1.5f);
    const btVector3 F = forklift.getExtents(), W = wheel.getExtents();
    const float x = 0.5f * F.x() - 0.35f * W.x(), y = 0.55f * W.y() - 0.5f * F.y(), z = 0.425f * F.z() - 0.5f * W.z();
    EXPECT_EQ(pointsInsideWheels(forklift, pairs(x, y, {z, -z}, W.z() / 2, W.x())), 0);

    // The body clears the ground the wheels stand on and is symmetric in x.
    const float ground = y - W.y() / 2;
    btVector3 center;
    const btVector3 half = forklift.getAabb(-1, &center);
    EXPECT_GT(center.y() - half.y(), ground + 0.1f);
    EXPECT_NEAR(center.x(), 0, 1e-3);

    // The slider holds the forks' back on the vertical line 0.5325 L ahead
    // of the origin (0.6575 L in the centre-of-mass frame, which sits
    // 0.125 L behind the origin): the mast must stay behind it.
    const float sliderZ = (0.6575f - 0.125f) * F.z();
    EXPECT_LT(center.z() + half.z(), sliderZ - 0.02f);

    // Lowered (slider at -0.45) the tines come down to the ground.
    loadModel("forklift/forks.obj", forks);
    forks.scaleToWidth(F.x() * 2 / 3);
    forks.centerAtOrigin();
    const btVector3 h = forks.getHalfExtents();
    const float tinesBottom = -0.45f - h.y();
    EXPECT_GT(tinesBottom, ground);
    EXPECT_LT(tinesBottom, ground + 0.1f);
}

TEST_F(MediaWheels, TrainWheelsRunBesideTheRunningGear) {
    // Wheels of 0.84 x 0.525 on the rails at x = +-1.5, 0.21 below the body.
    const float r = 0.42f, w = 0.525f;
    const std::pair<const char*, bool> bodies[] = {{"train/locomotive/trainLocomotive.obj", true},
                                                   {"train/wagon/trainWagon.obj", false},
                                                   {"train/wagon2/trainWagon2.obj", false}};
    for (const auto& [path, locomotive] : bodies) {
        SCOPED_TRACE(path);
        btTriangleMeshEx body;
        loadModel(path, body);
        fitTrainBody(body);
        const btVector3 E = body.getExtents();
        const float z = locomotive ? 0.45f * E.z() - 0.84f : 0.5f * E.z() - 0.42f;
        EXPECT_EQ(pointsInsideWheels(body, pairs(1.5f, -0.5f * E.y() - 0.21f, {z, -z}, r, w)), 0);
    }
}

// The scene lifts the wooden blocks with the forks: under the fitted block
// there must be room for the tines, between its skids, along z.
TEST(MediaFitting, ForksFitUnderTheWoodenBlock) {
    const float forkliftWidth = 2.0f, x = 0.875f * forkliftWidth;
    btTriangleMeshEx block, forks;
    loadModel("wooddenBlock/wooddenBlock.obj", block);
    block.centerAtOrigin();
    block.scaleToHalfSize(btVector3(x, x / 2, x / 2));
    loadModel("forklift/forks.obj", forks);
    forks.scaleToWidth(forkliftWidth * 2 / 3);
    forks.centerAtOrigin();
    // Tines: the steel sub-part's blades, x span and thickness at the tips.
    const Box tines = subPartBox(forks, 1);
    const float ground = -x / 2;
    int blocking = 0;
    for (const btVector3& p : samplePoints(block)) {
        if (std::fabs(p.x()) < tines.hi.x() + 0.1f && p.y() < ground + 0.25f) ++blocking;
    }
    EXPECT_EQ(blocking, 0);
}

// --- Textures ---------------------------------------------------------------

// Mean absolute difference between two columns (or rows) of an RGB image.
double lineDifference(const unsigned char* px, int w, int h, int a, int b, bool columns) {
    double sum = 0;
    const int n = columns ? h : w;
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c) {
            const int pa = columns ? (i * w + a) : (a * w + i), pb = columns ? (i * w + b) : (b * w + i);
            sum += std::abs(int(px[pa * 3 + c]) - int(px[pb * 3 + c]));
        }
    }
    return sum / (n * 3);
}

TEST(MediaTextures, TilingTexturesHaveNoSeam) {
    for (const char* rel : {"ground.jpg", "wooddenBlock/wood.jpg"}) {
        SCOPED_TRACE(rel);
        int w = 0, h = 0, channels = 0;
        unsigned char* px = stbi_load((kMedia + rel).c_str(), &w, &h, &channels, 3);
        ASSERT_NE(px, nullptr);
        for (bool columns : {true, false}) {
            const int n = columns ? w : h;
            double interior = 0;
            for (int i = 1; i + 2 < n; ++i) interior += lineDifference(px, w, h, i, i + 1, columns);
            interior /= n - 3;
            // Across the wrap the image must change no more than between
            // neighbouring lines inside it.
            EXPECT_LT(lineDifference(px, w, h, n - 1, 0, columns), 1.5 * interior + 1);
        }
        stbi_image_free(px);
    }
}

TEST(MediaTextures, GroundImageIsDetailedEnoughForItsEightUnitTile) {
    int w = 0, h = 0, channels = 0;
    ASSERT_TRUE(stbi_info((kMedia + "ground.jpg").c_str(), &w, &h, &channels));
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 512);
    EXPECT_EQ(channels, 3);
}

}  // namespace
