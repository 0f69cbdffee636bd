// The generator's building blocks: every primitive is a closed, outward
// shell of the right volume; numbers and OBJ/MTL text are written exactly.
#include "Shapes.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "Image.h"
#include "MeshCheck.h"
#include "ObjWriter.h"
#include "Profiles.h"

namespace {

using namespace mediagen;

// Flattens the material groups into one list. Positions are copied in order, so the corner indices
// stay valid unchanged.
media_test::Soup soupOf(const Model& m) {
    media_test::Soup s;
    for (const Vec3& p : m.positions) s.points.push_back({p.x, p.y, p.z});
    for (const auto& group : m.groups) {
        for (const Triangle& t : group) s.triangles.push_back({t.c[0].v, t.c[1].v, t.c[2].v});
    }
    return s;
}

struct ShapeCase {
    const char* name;
    std::function<void(Model&, int)> build;
    double expectedVolume;  // < 0: not checked
    int components;
};
// GoogleTest finds this overload by argument type and prints the case name instead of the struct's
// raw bytes.
void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.name; }

Material named(const char* name) {
    Material m;
    m.name = name;
    return m;
}

// Regular n-gon area of circumradius r.
double ngonArea(int n, double r) { return 0.5 * n * r * r * std::sin(2 * kPi / n); }

const ShapeCase kShapes[] = {
    {"box",
     [](Model& m, int mat) {
         addBox(m, mat, {-1, -2, -3}, {1, 2, 3});
     },
     48, 1},
    {"box_per_face_materials_turned",
     [](Model& m, int mat) {
         // Turning and shifting leave the volume at 1 * 2 * 3 = 6.
         addBox(m, {mat, mat, mat, mat, mat, mat}, {0, 0, 0}, {1, 2, 3}, {Mat3::rotationY(0.3), {5, 0, 0}});
     },
     6, 1},
    {"tapered_hexahedron",
     [](Model& m, int mat) {
         std::array<Vec3, 8> c;
         for (int i = 0; i < 8; ++i) {
             // The bits of i choose the corner: bit 0 the x side, bit 1 bottom or top, bit 2 the z
             // side. The width shrinks from 2 to 1 over height 1, so the volume is 1.5 * 1 * depth
             // 2 = 3.
             double hw = (i & 2) ? 0.5 : 1;
             c[i] = {(i & 1) ? hw : -hw, (i & 2) ? 1.0 : 0.0, (i & 4) ? 1.0 : -1.0};
         }
         addHexahedron(m, mat, c);
     },
     3, 1},
    {"panel_on_a_sloped_face",
     [](Model& m, int mat) {
         // The four corners lie on the plane y + z = 1, whose normal is the direction (0, 1, 1)
         // passed after them.
         addPanel(m, mat, {Vec3{-1, 0, 1}, {1, 0, 1}, {1, 1, 0}, {-1, 1, 0}}, {0, 1, 1}, 0.1, 0.1, 0.02, 0.03);
     },
     -1, 1},
    {"concave_side_profile",
     [](Model& m, int mat) {
         // A U shape: a 3 x 2 rectangle less a 1 x 1 notch leaves area 5, and the solid is 1 wide.
         addSideProfileSolid(m, mat, mat, {{0, 0}, {3, 0}, {3, 2}, {2, 2}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, {-0.5, 0},
                             {0.5, 0});
     },
     5, 1},
    {"tapered_side_profile",
     [](Model& m, int mat) {
         addSideProfileSolid(m, mat, mat, {{0, 0}, {2, 0}, {1, 1}}, {-1, 0.5}, {1, -0.5});
     },
     // Width 2 - y over a triangle of base 2, height 1: integral of (2 - y)(2 - 2y) dy = 5/3.
     5.0 / 3.0, 1},
    {"ribbed_plan_outline",
     [](Model& m, int mat) {
         // The plain 2 x 4 rectangle gives 8. Three rib positions on two sides and two on the
         // other two make 10 ribs of 0.1 x 0.1, for 8.1 at height 1.
         addPlanProfileSolid(m, mat, mat, ribbedPlan(1, 2, 0.1, 0.05, {-1, 0, 1}, {-0.5, 0.5}), 0, 1);
     },
     8 + 0.1 * 0.1 * (6 + 4), 1},
    {"railing_outline",
     [](Model& m, int mat) {
         // Post centres 0.05 and 2.95 with half width 0.05 put the outer posts flush with the
         // rail's ends at 0 and 3.
         addSideProfileSolid(m, mat, mat, railingProfile(0, 3, 0.9, 1.0, 0, {0.05, 1.5, 2.95}, 0.05), {0, 0}, {0.1, 0});
     },
     // Rail 3 x 0.1 plus three posts 0.1 x 0.9, all 0.1 thick.
     (3 * 0.1 + 3 * 0.1 * 0.9) * 0.1, 1},
    {"cylinder_upright",
     [](Model& m, int mat) {
         // Length 2 times the 12-gon's area of 3 gives 6, not the 2 * pi of a true cylinder.
         addCylinder(m, mat, 0, 2, 1, 12, {axes::xToY(), {}});
     },
     2 * ngonArea(12, 1), 1},
    {"lathe_with_apexes_and_steps",
     [](Model& m, int mat) {
         // Profile points are position along the axis, then radius: radius 1 from 0 to 1, then 0.5
         // from 1 to 2. The points of radius 0 close both ends on the axis.
         addLathe(m, mat, {{0, 0}, {0, 1}, {1, 1}, {1, 0.5}, {2, 0.5}, {2, 0}}, 16);
     },
     ngonArea(16, 1) + ngonArea(16, 0.5), 1},
    {"lathe_ring_with_smooth_points",
     [](Model& m, int mat) {
         // This profile never reaches radius 0, so the solid is a ring with a hole. Its volume is
         // not compared, but the outward check still needs it to be positive.
         addLathe(m, mat, {{-1, 1}, {1, 1}, {1.2, 1.5, false}, {0, 2, false}, {-1.2, 1.5, false}}, 20,
                  {axes::xToZ(), {1, 2, 3}});
     },
     -1, 1},
    {"two_solids",
     [](Model& m, int mat) {
         // The boxes overlap in a 0.5 cube but share no corner, so they stay two shells. Signed
         // volumes simply add, counting the overlap twice: 1 + 3.375 = 4.375.
         addBox(m, mat, {0, 0, 0}, {1, 1, 1});
         addBox(m, mat, {0.5, 0.5, 0.5}, {2, 2, 2});
     },
     1 + 1.5 * 1.5 * 1.5, 2},
};

class ShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeTest, IsClosedOutwardAndNotDegenerate) {
    const ShapeCase& c = GetParam();
    Model m("test");
    const int mat = m.addMaterial(named("m"));
    c.build(m, mat);
    // addTriangle discards slivers before they reach a group, so checkSoup could not count them;
    // this counter is where they show.
    EXPECT_EQ(m.droppedTriangles, 0);
    const auto r = media_test::checkSoup(soupOf(m));
    EXPECT_EQ(r.degenerate, 0);
    EXPECT_EQ(r.unmatchedEdges, 0);
    EXPECT_EQ(r.components, c.components);
    EXPECT_EQ(r.inwardComponents, 0);
    if (c.expectedVolume >= 0) {
        // Absolute plus relative tolerance: for the volume 48 it comes to 4.9e-8.
        EXPECT_NEAR(r.volume, c.expectedVolume, 1e-9 + 1e-9 * c.expectedVolume);
    }
}

// Case names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Primitives, ShapeTest, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

// Guards against a mirroring placement turning a model inside out.
TEST(ModelTransform, MirrorKeepsOutwardWinding) {
    Model m("test");
    const int mat = m.addMaterial(named("m"));
    addBox(m, mat, {0, 0, 0}, {1, 2, 3});
    // Negating x has determinant -1, which reverses each triangle's winding unless the transform
    // swaps corners back. The signed volume would then come out as -6.
    m.transform({Mat3::fromColumns({-1, 0, 0}, {0, 1, 0}, {0, 0, 1}), {}});
    const auto r = media_test::checkSoup(soupOf(m));
    EXPECT_EQ(r.inwardComponents, 0);
    EXPECT_NEAR(r.volume, 6, 1e-12);
}

TEST(ModelTriangle, WindsAlongOutwardHintAndDropsSlivers) {
    Model m("test");
    const int mat = m.addMaterial(named("m"));
    int a = m.addPosition({0, 0, 0}), b = m.addPosition({1, 0, 0}), c = m.addPosition({0, 1, 0});
    int d = m.addPosition({2, 0, 0});
    // In the order a, b, c the normal points to +z, so the -z hint forces the winding to be
    // reversed.
    m.addTriangle(mat, {a}, {b}, {c}, {0, 0, -1});
    // a, b and d all lie on the x axis, so this triangle has no area.
    m.addTriangle(mat, {a}, {b}, {d}, {0, 0, 1});
    ASSERT_EQ(m.groups[mat].size(), 1u);
    EXPECT_EQ(m.droppedTriangles, 1);
    const Triangle& t = m.groups[mat][0];
    Vec3 n = cross(m.positions[t.c[1].v] - m.positions[t.c[0].v], m.positions[t.c[2].v] - m.positions[t.c[0].v]);
    EXPECT_LT(n.z, 0);
}

// Guards against straight corners, which would leave T-junctions between a
// cap and the side faces.
TEST(ProfileSolid, RefusesStraightCorners) {
    Model m("test");
    const int mat = m.addMaterial(named("m"));
    // (1, 0) lies on the straight line from (0, 0) to (2, 0), which makes it a corner without a
    // bend.
    EXPECT_THROW(addSideProfileSolid(m, mat, mat, {{0, 0}, {1, 0}, {2, 0}, {1, 1}}, {0, 0}, {1, 0}), std::logic_error);
}

struct FixedCase {
    double value;
    int decimals;
    const char* text;
};

TEST(FormatFixed, WritesRoundedDigitsWithoutNegativeZero) {
    // 0.125 is exact in binary, so at two decimals it is a true tie; the expected 0.13 and -0.13
    // round away from zero, where printf would commonly give 0.12. 9.99996 checks a carry that
    // adds a digit.
    const FixedCase cases[] = {
        {0, 4, "0.0000"},     {-0.00001, 4, "0.0000"}, {1.23456, 4, "1.2346"},  {-2.5, 1, "-2.5"},
        {12, 0, "12"},        {-0.125, 2, "-0.13"},    {0.5, 3, "0.500"},       {-1234.56789, 2, "-1234.57"},
        {1e-17, 4, "0.0000"}, {0.125, 2, "0.13"},      {9.99996, 4, "10.0000"},
    };
    for (const FixedCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatFixed(c.value, c.decimals), c.text);
    }
    EXPECT_THROW(formatFixed(std::nan(""), 4), std::logic_error);
}

TEST(ObjText, WritesGroupsInMaterialOrderWithTexcoordsOnlyWhereTextured) {
    Model m("crate");
    Material plain = named("plain");
    Material wood = named("wood");
    wood.diffuseMap = "wood.jpg";
    const int p = m.addMaterial(plain), w = m.addMaterial(wood);
    // The boxes are added in the opposite order to their materials, so the text can only come out
    // right if it follows material order.
    addBox(m, w, {0, 0, 0}, {1, 1, 1}, {}, boxUv({0, 0, 0}, {1, 1, 1}, 1));
    addBox(m, p, {2, 0, 0}, {3, 1, 1}, {}, boxUv({2, 0, 0}, {3, 1, 1}, 1));
    const std::string obj = objText(m, "crate.mtl");
    EXPECT_NE(obj.find("mtllib crate.mtl\n"), std::string::npos);
    const size_t plainAt = obj.find("usemtl plain\n"), woodAt = obj.find("usemtl wood\n");
    // These must stop the test: with a missing position the substr calls below would cut out the
    // wrong text or throw.
    ASSERT_NE(plainAt, std::string::npos);
    ASSERT_NE(woodAt, std::string::npos);
    EXPECT_LT(plainAt, woodAt);
    // Plain faces carry no texture references, textured ones all do.
    const std::string plainFaces = obj.substr(plainAt, woodAt - plainAt);
    EXPECT_EQ(plainFaces.find('/'), std::string::npos);
    const std::string woodFaces = obj.substr(woodAt);
    // Vertices and texture coordinates are numbered separately from 1. The wood faces start at
    // vertex 25, yet at coordinate 1, since the plain box writes none.
    EXPECT_NE(woodFaces.find("f 25/1 "), std::string::npos);
    size_t vtLines = 0;
    for (size_t at = obj.find("\nvt "); at != std::string::npos; at = obj.find("\nvt ", at + 1)) ++vtLines;
    // Four corners on each of the textured box's six faces.
    EXPECT_EQ(vtLines, 24u);

    const std::string mtl = mtlText(m);
    // named sets nothing but the name, so these numbers are the defaults of Material. Matching one
    // unbroken string also fixes the order of the lines.
    EXPECT_NE(
        mtl.find("newmtl wood\nKa 0.200 0.200 0.200\nKd 0.800 0.800 0.800\nKs 0.000 0.000 0.000\nNs 0.0\nd 1.000\n"),
        std::string::npos);
    EXPECT_NE(mtl.find("map_Kd wood.jpg\n"), std::string::npos);
}

// Guards against a model whose sub-part numbering silently shifts: an empty
// material group would move every later `usemtl` group down by one.
TEST(ObjText, RefusesEmptyGroupsAndTexturedFacesWithoutUv) {
    Model empty("m");
    empty.addMaterial(named("unused"));
    const int used = empty.addMaterial(named("used"));
    addBox(empty, used, {0, 0, 0}, {1, 1, 1});
    EXPECT_THROW(objText(empty, "m.mtl"), std::logic_error);

    Model noUv("m");
    Material tex = named("tex");
    tex.diffuseMap = "t.png";
    // Building the box without texture coordinates is accepted; the refusal is expected only when
    // the text is written.
    addBox(noUv, noUv.addMaterial(tex), {0, 0, 0}, {1, 1, 1});
    EXPECT_THROW(objText(noUv, "m.mtl"), std::logic_error);
}

TEST(TileableNoise, RepeatsWithItsPeriod) {
    for (double x : {0.3, 5.7, 11.2}) {
        for (double y : {0.1, 3.9}) {
            // Shifts of one period forward in x and two back in y must change nothing, which also
            // takes y below zero.
            EXPECT_NEAR(tileableNoise(x, y, 8, 3), tileableNoise(x + 8, y - 16, 8, 3), 1e-12);
            double v = tileableFbm(x * 10, y * 10, 64, 4, 4, 0.5, 9);
            EXPECT_NEAR(v, tileableFbm(x * 10 + 64, y * 10 + 128, 64, 4, 4, 0.5, 9), 1e-12);
            // Values must stay in the half-open range from 0 up to, but not including, 1.
            EXPECT_GE(v, 0);
            EXPECT_LT(v, 1);
        }
    }
}

}  // namespace
