/*
 * Checks btHACDCompoundShape, which does its whole decomposition while being constructed: the
 * settings go into the params first, and children, hullInfos and submeshIndexOfChildShapes are
 * read afterwards. A test typically fills a MeshInterface, sets params, wraps the new shape in a
 * Decomposition and inspects it. Where the inner steps matter, a StdoutCapture started before
 * construction collects the printed text, and hacdSetting() picks out of it the values HACD was
 * given. Tests that write files use the temp directory, or paths chosen to make the write fail.
 */
#include "decomposition/btHACDCompoundShape.h"

#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <LinearMath/btGeometryUtil.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "decomposition/DecompositionTestMeshes.h"
#include "mesh/ModelFileLoader.h"
#include "mesh/btTriangleMeshEx.h"
#include "support/PhysicsWorld.h"

using namespace decomposition_test;

namespace {

// Owns a decomposition and its children (the compound does not delete them).
struct Decomposition {
    btHACDCompoundShape* shape;
    explicit Decomposition(btHACDCompoundShape* s) : shape(s) {}
    // The children go first, while the compound can still list them.
    ~Decomposition() {
        for (int i = 0; i < shape->getNumChildShapes(); ++i) delete shape->getChildShape(i);
        delete shape;
    }
    btHACDCompoundShape* operator->() { return shape; }
};

// Uses EXPECT because GoogleTest's ASSERT macros only work in functions returning void.
btConvexHullShape* hullOf(btHACDCompoundShape* shape, int i) {
    EXPECT_EQ(shape->getChildShape(i)->getShapeType(), CONVEX_HULL_SHAPE_PROXYTYPE);
    return static_cast<btConvexHullShape*>(shape->getChildShape(i));
}

// Copies the points into the array type that btGeometryUtil takes. They are relative to the
// child's origin, not to the mesh.
btAlignedObjectArray<btVector3> hullPoints(const btConvexHullShape* hull) {
    btAlignedObjectArray<btVector3> points;
    for (int i = 0; i < hull->getNumPoints(); ++i) points.push_back(hull->getUnscaledPoints()[i]);
    return points;
}

// The value HACD's parameter dump (verbose progress) gives for a setting,
// once per run.
std::vector<std::string> hacdSetting(const std::string& output, const std::string& name) {
    std::vector<std::string> values;
    // The leading tab and blank tie the match to the start of a name, so "scale" is not found in
    // the middle of a longer one.
    const std::string key = "\t " + name + " ";
    for (size_t at = output.find(key); at != std::string::npos; at = output.find(key, at + 1)) {
        size_t value = output.find_first_not_of(' ', at + key.size());
        // A dump line reads name, padding blanks, tab, value. Looking up "# vertices" also hits "#
        // vertices per convex-hull", but there the next non-blank character is a "p" instead of
        // the tab, so that hit is skipped.
        if (value == std::string::npos || output[value] != '\t') continue;  // a longer name
        ++value;
        // Without a closing newline the length becomes huge, and substr() simply stops at the end
        // of the text.
        values.push_back(output.substr(value, output.find('\n', value) - value));
    }
    return values;
}

// Four unit cubes in a row, each its own sub-part.
MeshInterface& rowOfCubes(MeshInterface& mi, int count) {
    // The centres lie 2 apart, so cube i spans 2i - 0.5 to 2i + 0.5 and a gap of 1 separates
    // neighbours. Tests use this to turn a child's x position back into its sub-part: x = 6 is
    // sub-part 3.
    for (int i = 0; i < count; ++i) mi.addPart(boxMesh(0.5, 0.5, 0.5, 2.0 * i, 0, 0));
    return mi;
}

std::string tempPath(const char* name) { return ::testing::TempDir() + name; }

}  // namespace

TEST(btHACDCompoundShape, NullMeshInterfaceGivesAnEmptyCompoundSilently) {
    btHACDCompoundShapeParams params;
    // Verbose is on so that the empty output below means something: even then a null interface
    // prints nothing.
    params.verbose = true;
    StdoutCapture out;
    Decomposition d(new btHACDCompoundShape(nullptr, params));
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(d->getNumChildShapes(), 0);
    EXPECT_STREQ(d->getName(), "btHACDCompoundShape");
    EXPECT_EQ(d->getShapeType(), COMPOUND_SHAPE_PROXYTYPE);
    // Bullet creates the tree together with the compound, so it exists without children too.
    EXPECT_NE(d->getDynamicAabbTree(), nullptr);
}

// Guards against running HACD on input it cannot take: it crashes or hangs
// on a mesh with no triangles or no points.
TEST(btHACDCompoundShape, NothingLeftToDecomposeMakesNoHacdRunAndNoChild) {
    Mesh flat;  // every triangle degenerate once coincident points weld
    // Points 0 and 3 coincide, as do 1 and 2. Welded, the triangles become (0, 1, 1) and (1, 1,
    // 0), each with a repeated corner, so none is left.
    flat.verts = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 0, 0}};
    flat.tris = {{0, 1, 2}, {1, 2, 3}};
    Mesh pointsOnly;
    pointsOnly.verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    struct Case {
        const char* name;
        Mesh mesh;
        bool perSubPart;
    };
    const Case cases[] = {
        {"no parts", Mesh(), false},
        {"no points, no triangles", Mesh(), true},
        {"points but no triangles", pointsOnly, false},
        {"degenerate after welding", flat, false},
        {"degenerate after welding, per sub-part", flat, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshInterface mi;
        // Tells the first two cases apart, which carry the same empty mesh: "no parts" leaves the
        // interface without parts, while the per-sub-part case gets one part that is empty.
        if (c.mesh.verts.size() || c.perSubPart) mi.addPart(c.mesh);
        btHACDCompoundShapeParams params;
        params.verbose = true;
        params.perSubPart = c.perSubPart;
        // Asks for hull records, so that the empty hullInfos below comes from the missing run and
        // not from the setting.
        params.keepHullInfo = true;
        StdoutCapture out;
        Decomposition d(new btHACDCompoundShape(mi.get(), params));
        const std::string text = out.text();
        EXPECT_EQ(d->getNumChildShapes(), 0);
        EXPECT_EQ(d->hullInfos.size(), 0);
        EXPECT_EQ(d->submeshIndexOfChildShapes.size(), 0);
        // "+ Mesh" heads HACD's parameter dump, which needs verbose; with verbose on, its absence
        // shows that no run began.
        EXPECT_EQ(text.find("+ Mesh"), std::string::npos) << text;  // HACD never started
        EXPECT_NE(text.find("Nothing to decompose: no triangles left.\n"), std::string::npos) << text;
        // The closing time line is expected on this early way out as well.
        EXPECT_NE(text.find("Operation performed in "), std::string::npos);
    }
}

TEST(btHACDCompoundShape, BoxBecomesOneHullAtItsCentre) {
    MeshInterface mi;
    mi.addPart(boxMesh(1, 0.5, 2, 5, 1, -1));
    btHACDCompoundShapeParams params;
    Decomposition d(new btHACDCompoundShape(mi.get(), params));
    ASSERT_EQ(d->getNumChildShapes(), 1);
    // The child's transform carries the position, and the hull points are stored around it.
    EXPECT_NEAR_VEC(d->getChildTransform(0).getOrigin(), btVector3(5, 1, -1), 1e-5f);
    EXPECT_EQ(d->getChildTransform(0).getBasis(), btMatrix3x3::getIdentity());
    btConvexHullShape* hull = hullOf(d.shape, 0);
    EXPECT_EQ(hull->getNumPoints(), 8);
    EXPECT_FLOAT_EQ(hull->getMargin(), 0.01f);
    for (int i = 0; i < hull->getNumPoints(); ++i) {
        // absolute() folds the eight corners (+-1, +-0.5, +-2) onto the single point (1, 0.5, 2),
        // so one comparison fits them all whatever their order.
        const btVector3 p = hull->getUnscaledPoints()[i].absolute();
        EXPECT_NEAR_VEC(p, btVector3(1, 0.5, 2), 1e-5f);
    }
    // Both lists stay empty by default: the first is filled in per-sub-part mode, the second when
    // keepHullInfo is set.
    EXPECT_EQ(d->submeshIndexOfChildShapes.size(), 0);
    EXPECT_EQ(d->hullInfos.size(), 0);
}

TEST(btHACDCompoundShape, DecomposesTheMeshContainersPhysicsView) {
    btTriangleMeshEx mesh;
    mesh.addBox(btVector3(1, 2, 3));
    mesh.addBox(btVector3(1, 1, 1));
    // Without its own vertices the second sub-part repeats the triangles of the first over the
    // same 8 points. The vertices must then be counted once (8) but the triangles twice (24), and
    // the coinciding surfaces still give a single hull.
    mesh.meshSubParts[1].verts.clear();  // the second box draws with the first's vertices
    mesh.meshSubParts[1].vertsSubmesh = 0;
    // The sub-part was edited directly, so the flag is set by hand before getMeshInterface() is
    // called.
    mesh.meshInterfaceDirty = true;
    btHACDCompoundShapeParams params;
    params.verbose = true;
    StdoutCapture out;
    Decomposition d(new btHACDCompoundShape(mesh.getMeshInterface(), params));
    const std::string text = out.text();
    EXPECT_NE(text.find("NumSubmeshes: 2\n"), std::string::npos);
    EXPECT_NE(text.find("Numverts: 8 NumTriangles: 24 (from btStridingMeshInterface)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Numverts: 8 NumTriangles: 24 (after duplicated vertices removal)\n"), std::string::npos);
    EXPECT_EQ(d->getNumChildShapes(), 1);
}

TEST(btHACDCompoundShape, PrintsThePipelineOnlyWhenVerbose) {
    MeshInterface mi;
    Mesh split = boxMesh(1, 1, 1);
    // Store the box with one vertex per triangle corner: welding gives 8.
    Mesh soup;
    // The 12 triangles become 36 vertices, none shared, which leaves the welding step real work:
    // 36 down to 8.
    for (const auto& t : split.tris) {
        const int base = static_cast<int>(soup.verts.size());
        for (int c = 0; c < 3; ++c) soup.verts.push_back(split.verts[t[c]]);
        soup.tris.push_back({base, base + 1, base + 2});
    }
    mi.addPart(soup);
    struct Case {
        const char* name;
        bool verbose, decimate, weld;
        std::vector<std::string> lines;
    };
    // Each row lists text that must appear. The "no welding" row looks into HACD's own dump,
    // because no "after" line is printed for it, and finds the 36 unwelded vertices there. The
    // quiet row lists nothing, since its output is compared with the empty string below.
    const Case cases[] = {
        {"verbose",
         true,
         false,
         true,
         {"NumSubmeshes: 1\n", "Numverts: 36 NumTriangles: 12 (from btStridingMeshInterface)\n",
          "Numverts: 8 NumTriangles: 12 (after duplicated vertices removal)\n", "+ Mesh\n", "+ Simplification"}},
        {"decimating", true, true, true, {"Numverts: 8 NumTriangles: 12 (after mesh decimation)\n"}},
        {"no welding", true, false, false, {"\t # vertices                     \t36\n"}},
        {"quiet", false, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        btHACDCompoundShapeParams params;
        params.verbose = c.verbose;
        params.decimate = c.decimate;
        params.removeDuplicateVertices = c.weld;
        StdoutCapture out;
        Decomposition d(new btHACDCompoundShape(mi.get(), params));
        const std::string text = out.text();
        for (const std::string& line : c.lines) EXPECT_NE(text.find(line), std::string::npos) << line << text;
        if (c.verbose) {
            // The last line gives the whole seconds taken.
            const size_t last = text.rfind("Operation performed in ");
            ASSERT_NE(last, std::string::npos) << text;
            int seconds = -1;
            char tail[16] = {0};
            // For "Operation performed in 0 seconds." the first conversion gives 0 and the second
            // takes the rest up to white space, which must be just the full stop. The limit of 15
            // leaves room for the terminator in tail.
            EXPECT_EQ(std::sscanf(text.c_str() + last, "Operation performed in %d seconds%15s", &seconds, tail), 2);
            EXPECT_GE(seconds, 0);
            EXPECT_STREQ(tail, ".");
            EXPECT_EQ(text.back(), '\n');
            // The welding and decimation lines both contain "(after", so this rules out either
            // step.
            if (!c.weld) {
                EXPECT_EQ(text.find("(after"), std::string::npos);
            }
        } else {
            EXPECT_EQ(text, "");
        }
        // Only a minimum is checked, because the rows feed HACD differently connected meshes.
        EXPECT_GE(d->getNumChildShapes(), 1);
    }
}

TEST(btHACDCompoundShape, AsksForFullHullsExactlyWhenTheVertexLimitIsZero) {
    MeshInterface mi;
    mi.addPart(tetrahedronMesh());
    struct Case {
        int limit;
        const char* full;
        const char* vertices;
    };
    // A limit of 0 asks for full hulls, and a negative limit is treated the same way: -3 reaches
    // HACD as 0 with the full flag set. A positive limit is passed on as it is and clears the
    // flag.
    const Case cases[] = {{0, "1", "0"}, {16, "0", "16"}, {4, "0", "4"}, {-3, "1", "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        btHACDCompoundShapeParams params;
        params.verbose = true;
        params.maxVerticesPerHull = c.limit;
        StdoutCapture out;
        Decomposition d(new btHACDCompoundShape(mi.get(), params));
        const std::string text = out.text();
        // Comparing with a one-element list also checks that HACD ran exactly once.
        EXPECT_EQ(hacdSetting(text, "produce full convex-hulls"), std::vector<std::string>{c.full}) << text;
        EXPECT_EQ(hacdSetting(text, "# vertices per convex-hull"), std::vector<std::string>{c.vertices});
    }
}

TEST(btHACDCompoundShape, HandsEverySettingToHacd) {
    MeshInterface mi;
    mi.addPart(tetrahedronMesh());
    btHACDCompoundShapeParams params;
    params.verbose = true;
    params.minNumClusters = 2;
    params.maxConcavity = 150;
    params.compacityWeight = 0.25;
    params.volumeWeight = 0.5;
    params.hacdScale = 500;
    params.addExtraDistPoints = true;
    params.addFacesPoints = true;
    params.maxConnectDistance = 12;
    StdoutCapture out;
    Decomposition d(new btHACDCompoundShape(mi.get(), params));
    const std::string text = out.text();
    // The names must match HACD's printed text letter by letter, "weigth" included; a corrected
    // spelling would find nothing and give an empty list. The last two rows are not settings but
    // the size of the tetrahedron that arrived.
    const std::pair<const char*, const char*> expected[] = {
        {"min # of clusters", "2"},
        {"max concavity", "150"},
        {"compacity weigth", "0.25"},
        {"volume weigth", "0.5"},
        {"scale", "500"},
        {"add extra distance points", "1"},
        {"add face distance points", "1"},
        {"max. distance to connect CCs", "12"},
        {"# vertices", "4"},
        {"# triangles", "4"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.first);
        EXPECT_EQ(hacdSetting(text, e.first), std::vector<std::string>{e.second}) << text;
    }
}

TEST(btHACDCompoundShape, PerSubPartOverridesClustersAndVertexLimits) {
    MeshInterface mi;
    rowOfCubes(mi, 3);
    btHACDCompoundShapeParams params;
    params.verbose = true;
    params.perSubPart = true;
    // The two lists mark "use the general value" differently: 0 for clusters, a negative number
    // for vertices, where 0 is a real override meaning full hulls. Sub-part 2 lies past the end of
    // both lists and falls back too. With the general values 1 and 16, the runs get clusters 1, 5,
    // 1 and vertex limits 16, 0, 16.
    params.perSubPartMinNumClusters = {0, 5};
    params.perSubPartMaxVerticesPerHull = {-1, 0};
    StdoutCapture out;
    Decomposition d(new btHACDCompoundShape(mi.get(), params));
    const std::string text = out.text();
    EXPECT_EQ(hacdSetting(text, "min # of clusters"), (std::vector<std::string>{"1", "5", "1"})) << text;
    EXPECT_EQ(hacdSetting(text, "# vertices per convex-hull"), (std::vector<std::string>{"16", "0", "16"}));
    EXPECT_EQ(hacdSetting(text, "produce full convex-hulls"), (std::vector<std::string>{"0", "1", "0"}));
    for (int k = 0; k < 3; ++k) {
        // The search is case-sensitive, and the per-sub-part line says "(From" where the
        // whole-mesh line says "(from".
        const std::string read = "Subpart: " + std::to_string(k) + ". Numverts: 8 NumTriangles: 12 ";
        EXPECT_NE(text.find(read + "(From btStridingMeshInterface)\n"), std::string::npos) << k;
        EXPECT_NE(text.find(read + "(after duplicated vertices removal)\n"), std::string::npos) << k;
    }
    // Sub-part 1 was asked for five clusters; the others give one hull each.
    const int n = d->submeshIndexOfChildShapes.size();
    ASSERT_EQ(n, d->getNumChildShapes());
    ASSERT_GE(n, 3);
    EXPECT_EQ(d->submeshIndexOfChildShapes[0], 0);
    EXPECT_EQ(d->submeshIndexOfChildShapes[n - 1], 2);
    // How many hulls sub-part 1 gives is left open. The first entry must be 0, the last 2 and
    // everything between 1, which also fixes that children come in sub-part order.
    for (int j = 1; j < n - 1; ++j) EXPECT_EQ(d->submeshIndexOfChildShapes[j], 1);
}

TEST(btHACDCompoundShape, SelectionsChooseTheSubParts) {
    struct Case {
        bool perSubPart;
        std::vector<int> selection;
        std::vector<double> childX;
    };
    // Per sub-part, childX holds the centres of the chosen cubes in ascending order: {3, 1} gives
    // 2 and 6 just as {1, 3} would, and an empty selection takes all four. The expected result for
    // {1, 1, 3} is sub-part 1 alone, in both modes. In whole-mesh mode {3, 1} makes one hull from
    // x = 1.5 to 6.5, centred at 4.
    const Case cases[] = {
        {true, {3, 1}, {2, 6}},   {true, {1, 1, 3}, {2}},
        {true, {}, {0, 2, 4, 6}}, {false, {3, 1}, {4}},  // one hull around cubes 1 and 3
        {false, {1, 1, 3}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.selection) + (c.perSubPart ? " per sub-part" : " whole mesh"));
        MeshInterface mi;
        rowOfCubes(mi, 4);
        btHACDCompoundShapeParams params;
        params.perSubPart = c.perSubPart;
        params.subPartSelection = c.selection;
        params.maxConcavity = 1e6;  // keep far-apart cubes in one cluster
        params.maxConnectDistance = 1e6;
        // Keeps the child-to-sub-part lines, which appear even without verbose, out of the test
        // log.
        StdoutCapture out;
        Decomposition d(new btHACDCompoundShape(mi.get(), params));
        ASSERT_EQ(d->getNumChildShapes(), static_cast<int>(c.childX.size()));
        for (int i = 0; i < d->getNumChildShapes(); ++i) {
            EXPECT_NEAR_VEC(d->getChildTransform(i).getOrigin(), btVector3(btScalar(c.childX[i]), 0, 0), 1e-4f);
            if (c.perSubPart) {
                // Cube i sits at x = 2i, so halving the expected centre gives its sub-part: 6 / 2
                // = 3.
                EXPECT_EQ(d->submeshIndexOfChildShapes[i], static_cast<int>(c.childX[i] / 2));
            }
        }
        if (!c.perSubPart) {
            EXPECT_EQ(d->submeshIndexOfChildShapes.size(), 0);
        }
    }
}

TEST(btHACDCompoundShape, PrintsTheSubPartOfEveryChildEvenWhenQuiet) {
    MeshInterface mi;
    rowOfCubes(mi, 3);
    btHACDCompoundShapeParams params;
    params.perSubPart = true;
    params.subPartSelection = {0, 2};
    StdoutCapture out;
    Decomposition d(new btHACDCompoundShape(mi.get(), params));
    // The number in brackets is the child's index and the value its sub-part, so child 1 maps to 2
    // when sub-part 1 is left out. The exact comparison also shows that nothing else is printed.
    EXPECT_EQ(out.text(), "submeshIndexOfChildShapes[0]\t=\t0;\nsubmeshIndexOfChildShapes[1]\t=\t2;\n");
}

TEST(btHACDCompoundShape, VolumeFractionsAddUpToOneAcrossRuns) {
    MeshInterface mi;
    mi.addPart(boxMesh(1, 1, 1));
    mi.addPart(boxMesh(0.5, 0.5, 0.5, 4, 0, 0));
    // Three cubes in an L may split into more than one hull, hence the minimum of three records
    // below.
    mi.addPart(voxelMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    btHACDCompoundShapeParams params;
    params.perSubPart = true;
    params.keepHullInfo = true;
    StdoutCapture out;
    Decomposition d(new btHACDCompoundShape(mi.get(), params));
    ASSERT_GE(d->hullInfos.size(), 3);
    ASSERT_EQ(d->hullInfos.size(), d->getNumChildShapes());
    EXPECT_NEAR(d->hullInfos[0].volume, 8, 1e-4);
    EXPECT_NEAR(d->hullInfos[1].volume, 1, 1e-4);
    double sum = 0, volume = 0;
    for (int i = 0; i < d->hullInfos.size(); ++i) {
        sum += d->hullInfos[i].volumeFraction;
        volume += d->hullInfos[i].volume;
        EXPECT_EQ(d->hullInfos[i].subPartIndex, d->submeshIndexOfChildShapes[i]);
        EXPECT_FALSE(d->hullInfos[i].centeredAtCentroid);
    }
    // Each sub-part is a separate HACD run. Fractions taken within each run would add up to 3
    // here; a sum of 1 requires dividing by the total of all runs.
    EXPECT_NEAR(sum, 1, 1e-6);
    EXPECT_NEAR(d->hullInfos[0].volumeFraction, 8 / volume, 1e-6);
}

TEST(btHACDCompoundShape, TetrahedronSitsAtItsCentroidWhenAsked) {
    MeshInterface mi;
    mi.addPart(tetrahedronMesh());
    struct Case {
        bool atCentroid;
        btVector3 center;
    };
    // The centroid is the mean of the four corners, (0 + 1 + 0 + 0) / 4 = 0.25 on each axis, while
    // the bounding box runs from 0 to 1 and has its centre at 0.5. The tetrahedron therefore shows
    // which of the two was used, which a box could not.
    const Case cases[] = {{true, btVector3(0.25, 0.25, 0.25)}, {false, btVector3(0.5, 0.5, 0.5)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.atCentroid);
        btHACDCompoundShapeParams params;
        params.centerHullsAtCentroid = c.atCentroid;
        params.keepHullInfo = true;
        Decomposition d(new btHACDCompoundShape(mi.get(), params));
        ASSERT_EQ(d->getNumChildShapes(), 1);
        EXPECT_NEAR_VEC(d->getChildTransform(0).getOrigin(), c.center, 1e-5f);
        ASSERT_EQ(d->hullInfos.size(), 1);
        const HACDHullInfo& info = d->hullInfos[0];
        EXPECT_NEAR_VEC(info.center, c.center, 1e-5f);
        // centroid and aabbCenter are recorded in mesh coordinates whichever one was chosen; only
        // center follows the setting.
        EXPECT_NEAR_VEC(info.centroid, btVector3(0.25, 0.25, 0.25), 1e-5f);
        EXPECT_NEAR_VEC(info.aabbCenter, btVector3(0.5, 0.5, 0.5), 1e-5f);
        EXPECT_NEAR_VEC(info.aabbHalfExtents, btVector3(0.5, 0.5, 0.5), 1e-5f);
        EXPECT_NEAR(info.volume, 1.0 / 6, 1e-5);
        EXPECT_FLOAT_EQ(info.volumeFraction, 1);
        EXPECT_EQ(info.centeredAtCentroid, c.atCentroid);
        // -1 stands for no sub-part, as the mesh was decomposed as a whole.
        EXPECT_EQ(info.subPartIndex, -1);
        EXPECT_EQ(info.vertices.size(), 4);
        // triangles is a flat index list: 4 faces with 3 entries each.
        EXPECT_EQ(info.triangles.size(), 12);
        // Vertices are kept relative to the centre.
        btVector3 mean(0, 0, 0);
        // Adding the centre back brings the vertices into mesh coordinates, so the mean is 0.25 in
        // both cases. Vertices stored without the offset would miss it.
        for (int i = 0; i < info.vertices.size(); ++i) mean += info.vertices[i] + info.center;
        EXPECT_NEAR_VEC(mean / 4, btVector3(0.25, 0.25, 0.25), 1e-5f);
    }
}

TEST(btHACDCompoundShape, ConcaveLShapeSplitsIntoConvexHullsCoveringIt) {
    // An L-shaped prism, arms 6 long and 2 wide, 2 thick, on a unit lattice.
    std::vector<std::array<int, 3>> cells;
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 6; ++y)
            for (int z = 0; z < 2; ++z)
                if (x < 2 || y < 2) cells.push_back({x, y, z});
    MeshInterface mi;
    mi.addPart(voxelMesh(cells));
    btHACDCompoundShapeParams params;
    params.keepHullInfo = true;
    Decomposition d(new btHACDCompoundShape(mi.get(), params));
    ASSERT_GE(d->getNumChildShapes(), 2);

    // HACD may also return flat hulls (surface patches); they cover nothing.
    std::vector<btAlignedObjectArray<btVector3>> planes(d->getNumChildShapes());
    int solid = 0;
    for (int i = 0; i < d->getNumChildShapes(); ++i) {
        btAlignedObjectArray<btVector3> points = hullPoints(hullOf(d.shape, i));
        // The planes are in the child's own frame, because the hull points are.
        btGeometryUtil::getPlaneEquationsFromVertices(points, planes[i]);
        // A closed solid needs at least four faces, so fewer planes mean a flat hull, which is not
        // counted.
        if (planes[i].size() >= 4) ++solid;
    }
    EXPECT_GE(solid, 2);
    // Every sample point inside the L lies inside some child.
    const int n = 2;
    for (const auto& cell : cells)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                for (int k = 0; k < n; ++k) {
                    const btVector3 p(btScalar(cell[0] + (i + 0.5) / n), btScalar(cell[1] + (j + 0.5) / n),
                                      btScalar(cell[2] + (k + 0.5) / n));
                    bool covered = false;
                    // Subtracting the origin is enough to reach the child's frame, since children
                    // are placed without rotation.
                    for (int c = 0; c < d->getNumChildShapes() && !covered; ++c)
                        covered = btGeometryUtil::isPointInsidePlanes(
                            planes[c], p - d->getChildTransform(c).getOrigin(), btScalar(1e-4));
                    EXPECT_TRUE(covered) << p.x() << ", " << p.y() << ", " << p.z();
                }
    double volume = 0;
    for (int i = 0; i < d->hullInfos.size(); ++i) volume += d->hullInfos[i].volume;
    // The hulls may overlap, so their sum can exceed the 40 of the L but must not fall below it.
    // One hull over everything would also fill the notch, a triangle of 4 * 4 / 2 = 8 on each of 2
    // layers, which makes 56; staying below that shows that a real split took place.
    EXPECT_GE(volume, 40 - 1e-3);  // the L itself
    EXPECT_LT(volume, 56);         // its single convex hull
}

TEST(btHACDCompoundShape, CentresMovesAndScalesTheMeshFirst) {
    MeshInterface mi;
    mi.addPart(boxMesh(1, 1, 1, 5, 0, 0));
    mi.addPart(boxMesh(1, 1, 1, 1, 6, 0));  // outside the selection, inside the centring box
    struct Case {
        const char* name;
        bool centerMesh;
        btVector3 translation, scaling, origin, half;
    };
    // Both boxes together span x 0 to 6, y -1 to 7 and z -1 to 1, centre (3, 3, 0), so the
    // selected box moves from (5, 0, 0) to (2, -3, 0). The last row then adds (1, 0, 2), giving
    // (3, -3, 2), and scales to (6, -3, 1). Scaling before moving would end at (5, -3, 2), so the
    // row fixes the order.
    const Case cases[] = {
        {"as is", false, btVector3(0, 0, 0), btVector3(1, 1, 1), btVector3(5, 0, 0), btVector3(1, 1, 1)},
        {"centred", true, btVector3(0, 0, 0), btVector3(1, 1, 1), btVector3(2, -3, 0), btVector3(1, 1, 1)},
        {"centred, moved, scaled", true, btVector3(1, 0, 2), btVector3(2, 1, 0.5f), btVector3(6, -3, 1),
         btVector3(2, 1, 0.5f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        btHACDCompoundShapeParams params;
        params.subPartSelection = {0};
        params.centerMesh = c.centerMesh;
        params.meshTranslation = c.translation;
        params.meshScaling = c.scaling;
        params.keepHullInfo = true;
        Decomposition d(new btHACDCompoundShape(mi.get(), params));
        ASSERT_EQ(d->getNumChildShapes(), 1);
        EXPECT_NEAR_VEC(d->getChildTransform(0).getOrigin(), c.origin, 1e-4f);
        EXPECT_NEAR_VEC(d->hullInfos[0].aabbHalfExtents, c.half, 1e-4f);
    }
}

TEST(btHACDCompoundShape, HullOptions) {
    MeshInterface mi;
    mi.addPart(boxMesh(1, 1, 1));
    btHACDCompoundShapeParams params;
    params.hullMargin = 0.1f;
    // Pulls the faces in by the margin, so the corners end at 1 - 0.1 = 0.9.
    params.shrinkHullsByMargin = true;
    params.polyhedralFeatures = true;
    params.reduceHullVertices = true;
    Decomposition d(new btHACDCompoundShape(mi.get(), params));
    ASSERT_EQ(d->getNumChildShapes(), 1);
    btConvexHullShape* hull = hullOf(d.shape, 0);
    EXPECT_FLOAT_EQ(hull->getMargin(), 0.1f);
    EXPECT_NE(hull->getConvexPolyhedron(), nullptr);
    ASSERT_GE(hull->getNumPoints(), 8);
    for (int i = 0; i < hull->getNumPoints(); ++i)
        EXPECT_NEAR_VEC(hull->getUnscaledPoints()[i].absolute(), btVector3(0.9f, 0.9f, 0.9f), 1e-4f);
    // Hull plus margin reaches the mesh again.
    EXPECT_NEAR(hull->localGetSupportingVertex(btVector3(1, 0, 0)).x(), 1, 1e-4);
    EXPECT_NEAR(hull->localGetSupportingVertex(btVector3(0, -1, 0)).y(), -1, 1e-4);
}

TEST(btHACDCompoundShape, ReducedHullReplacesAChildWithMoreVertices) {
    // A box whose faces are 2x2 grids: the full hull keeps the coplanar face
    // points, which Bullet's hull reduction leaves out.
    std::vector<std::array<int, 3>> cells;
    // The three bits of i are the cell's coordinates, which fills a 2x2x2 block spanning 0 to 2 on
    // each axis, centre (1, 1, 1).
    for (int i = 0; i < 8; ++i) cells.push_back({i & 1, (i >> 1) & 1, (i >> 2) & 1});
    MeshInterface mi;
    mi.addPart(voxelMesh(cells));
    int fullPoints = 0;
    // The order matters: the pass without reduction fills fullPoints, which the second pass
    // compares with.
    for (bool reduce : {false, true}) {
        SCOPED_TRACE(reduce);
        btHACDCompoundShapeParams params;
        // Zero asks for full hulls; a vertex limit could drop the extra face points before the
        // reduction sees them.
        params.maxVerticesPerHull = 0;
        params.reduceHullVertices = reduce;
        Decomposition d(new btHACDCompoundShape(mi.get(), params));
        ASSERT_EQ(d->getNumChildShapes(), 1);
        const btConvexHullShape* hull = hullOf(d.shape, 0);
        if (reduce) {
            EXPECT_LT(hull->getNumPoints(), fullPoints);
            // The replacement must carry the default margin as well.
            EXPECT_FLOAT_EQ(hull->getMargin(), 0.01f);
        } else {
            fullPoints = hull->getNumPoints();
        }
        EXPECT_NEAR_VEC(d->getChildTransform(0).getOrigin(), btVector3(1, 1, 1), 1e-4f);
        // Still the whole box: its corner is a support point (the reduction
        // samples support points with the margin, so it may lie out by that).
        const btVector3 corner = hull->localGetSupportingVertexWithoutMargin(btVector3(1, 1, 1));
        EXPECT_NEAR_VEC(corner, btVector3(1, 1, 1), 0.02f);
    }
    // A plain box has 8 corners, so more than 8 proves that the full hull did keep extra points
    // for the reduction to remove.
    EXPECT_GT(fullPoints, 8);
}

// Guards against a flat hull turning into a child without vertices when
// shrunk (no three face planes meet), and against a NaN centroid.
TEST(btHACDCompoundShape, FlatHullKeepsItsVerticesAndBoxCentre) {
    Mesh quad;
    // All points have z = 0, so the hull has no volume and no centroid can be derived from it. The
    // centre has to fall back to that of the bounding box, (1, 0.5, 0), even though the centroid
    // was asked for.
    quad.verts = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};
    quad.tris = {{0, 1, 2}, {0, 2, 3}};
    MeshInterface mi;
    mi.addPart(quad);
    btHACDCompoundShapeParams params;
    params.shrinkHullsByMargin = true;
    params.centerHullsAtCentroid = true;
    params.keepHullInfo = true;
    Decomposition d(new btHACDCompoundShape(mi.get(), params));
    ASSERT_EQ(d->getNumChildShapes(), 1);
    EXPECT_EQ(hullOf(d.shape, 0)->getNumPoints(), 4);
    EXPECT_NEAR_VEC(d->getChildTransform(0).getOrigin(), btVector3(1, 0.5f, 0), 1e-5f);
    EXPECT_EQ(d->hullInfos[0].volume, 0);
    // The total volume is 0 too, and the fraction must come out as 0, not as 0 / 0.
    EXPECT_EQ(d->hullInfos[0].volumeFraction, 0);  // all volumes 0
}

TEST(btHACDCompoundShape, NoChildShapesStillRecordsHulls) {
    MeshInterface mi;
    rowOfCubes(mi, 2);
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        btHACDCompoundShapeParams params;
        params.perSubPart = true;
        params.noChildShapes = true;
        params.keepHullInfo = keep;
        StdoutCapture out;
        Decomposition d(new btHACDCompoundShape(mi.get(), params));
        EXPECT_EQ(d->getNumChildShapes(), 0);
        // The sub-part list has one entry per hull, so it is filled even though no child is made;
        // here it must not be read as a list of children.
        EXPECT_EQ(d->submeshIndexOfChildShapes.size(), 2);
        EXPECT_EQ(d->hullInfos.size(), keep ? 2 : 0);
        if (keep) {
            EXPECT_NEAR_VEC(d->hullInfos[1].center, btVector3(2, 0, 0), 1e-5f);
        }
    }
}

// Guards against NaN coordinates and stray indices reaching HACD.
TEST(btHACDCompoundShape, BadVerticesAndIndicesAreReportedAndLeftOut) {
    Mesh mesh = boxMesh(1, 1, 1);
    // The box has vertices 0 to 7, so the NaN point becomes index 8. Triangle (0, 1, 8) has valid
    // indices but a bad point, while 42 lies outside the 9 vertices: each bad triangle sets off a
    // different check.
    mesh.verts.push_back({std::numeric_limits<double>::quiet_NaN(), 0, 0});
    mesh.tris.push_back({0, 1, 8});
    mesh.tris.push_back({0, 1, 42});
    MeshInterface mi;
    mi.addPart(mesh);
    for (bool perSubPart : {false, true}) {
        btHACDCompoundShapeParams params;
        params.perSubPart = perSubPart;
        StdoutCapture out;
        Decomposition d(new btHACDCompoundShape(mi.get(), params));
        // Both messages are expected without verbose, and per-sub-part mode puts the sub-part in
        // front.
        const std::string prefix = perSubPart ? "Subpart: 0. " : "";
        const std::string text = out.text();
        EXPECT_NE(text.find(prefix + "Ignoring 1 triangles with vertex indices outside their vertex array.\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find(prefix + "Ignoring 1 vertices with non-finite coordinates and the triangles using them.\n"),
                  std::string::npos);
        ASSERT_EQ(d->getNumChildShapes(), 1);
        // With the bad triangles gone, only the intact box is left, centred at the origin.
        EXPECT_NEAR_VEC(d->getChildTransform(0).getOrigin(), btVector3(0, 0, 0), 1e-5f);
    }
}

TEST(btHACDCompoundShape, WritesHacdsVrmlViewInWholeMeshModeOnly) {
    MeshInterface mi;
    mi.addPart(boxMesh(1, 1, 1));
    for (bool perSubPart : {false, true}) {
        SCOPED_TRACE(perSubPart);
        const std::string path = tempPath(perSubPart ? "decomp_per_part.wrl" : "decomp_whole.wrl");
        // A file left by an earlier run would make the existence check below meaningless.
        std::remove(path.c_str());
        btHACDCompoundShapeParams params;
        params.perSubPart = perSubPart;
        params.hacdOutputPath = path;
        StdoutCapture out;
        Decomposition d(new btHACDCompoundShape(mi.get(), params));
        std::FILE* f = std::fopen(path.c_str(), "rb");
        // The file must exist in whole-mesh mode and must be absent in per-sub-part mode.
        EXPECT_EQ(f != nullptr, !perSubPart);
        if (f) {
            char head[6] = {0};
            EXPECT_EQ(std::fread(head, 1, 5, f), 5u);
            EXPECT_STREQ(head, "#VRML");
            std::fclose(f);
        }
        std::remove(path.c_str());
    }
    btHACDCompoundShapeParams params;
    // The directory does not exist, so the file cannot be opened. The error is printed without
    // verbose, and the child is still made.
    params.hacdOutputPath = "/nonexistent-dir/out.wrl";
    StdoutCapture out;
    Decomposition d(new btHACDCompoundShape(mi.get(), params));
    EXPECT_EQ(out.text(), "ERROR: I can't save the HACD output to: \"/nonexistent-dir/out.wrl\"\n");
    EXPECT_EQ(d->getNumChildShapes(), 1);
}

TEST(btHACDCompoundShape, BcsFileReadsBackAsTheSameCompound) {
    MeshInterface mi;
    // Arms three cells long make this part concave; together with the box, the file holds several
    // children at different places.
    mi.addPart(voxelMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 2, 0}}));
    mi.addPart(boxMesh(1, 0.5, 0.5, 7, 0, 0));
    const std::string path = tempPath("decomp_roundtrip.bcs");
    std::remove(path.c_str());
    btHACDCompoundShapeParams params;
    params.perSubPart = true;
    params.centerHullsAtCentroid = true;
    params.bcsOutputPath = path;
    params.verbose = true;
    StdoutCapture out;
    Decomposition d(new btHACDCompoundShape(mi.get(), params));
    // Reading the text ends the capture, so whatever the loader prints below is not part of it.
    EXPECT_NE(out.text().find("btCompoundShape saved to: \"" + path + "\"\n"), std::string::npos);
    ASSERT_GE(d->getNumChildShapes(), 2);

    btCollisionShape* read = loadFirstCollisionShape(path.c_str());
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->getShapeType(), COMPOUND_SHAPE_PROXYTYPE);
    const btCompoundShape* compound = static_cast<const btCompoundShape*>(read);
    // Stops the test if the counts differ, since the loop uses one index for both compounds.
    // Comparing child by child also requires the file to keep their order.
    ASSERT_EQ(compound->getNumChildShapes(), d->getNumChildShapes());
    for (int i = 0; i < compound->getNumChildShapes(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR_VEC(compound->getChildTransform(i).getOrigin(), d->getChildTransform(i).getOrigin(), 1e-6f);
        ASSERT_EQ(compound->getChildShape(i)->getShapeType(), CONVEX_HULL_SHAPE_PROXYTYPE);
        const btConvexHullShape* hull = static_cast<const btConvexHullShape*>(compound->getChildShape(i));
        EXPECT_EQ(hull->getNumPoints(), hullOf(d.shape, i)->getNumPoints());
        EXPECT_FLOAT_EQ(hull->getMargin(), 0.01f);
    }
    // Called last because read and its children are used up to here.
    releaseLoadedCollisionShapes();
    std::remove(path.c_str());
}

TEST(btHACDCompoundShape, UnwritableBcsPathIsReportedAndTheShapeStillComplete) {
    MeshInterface mi;
    mi.addPart(boxMesh(1, 1, 1));
    btHACDCompoundShapeParams params;
    params.bcsOutputPath = "/nonexistent-dir/shape.bcs";
    StdoutCapture out;
    Decomposition d(new btHACDCompoundShape(mi.get(), params));
    // The exact comparison shows that the error appears with verbose off and is the only output.
    EXPECT_EQ(out.text(), "ERROR: I can't save the btCompoundShape to: \"/nonexistent-dir/shape.bcs\"\n");
    EXPECT_EQ(d->getNumChildShapes(), 1);
}

TEST(btHACDCompoundShape, AnEmptyCompoundIsNeverWritten) {
    MeshInterface mi;
    mi.addPart(boxMesh(1, 1, 1));
    const std::string path = tempPath("decomp_empty.bcs");
    std::remove(path.c_str());
    btHACDCompoundShapeParams params;
    // Leaves the compound without children, although the box does yield a hull.
    params.noChildShapes = true;
    params.bcsOutputPath = path;
    params.verbose = true;
    StdoutCapture out;
    Decomposition d(new btHACDCompoundShape(mi.get(), params));
    EXPECT_EQ(out.text().find("btCompoundShape saved to"), std::string::npos);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // The file was removed above, so finding one here would mean that this run wrote it.
    EXPECT_EQ(f, nullptr);
    if (f) std::fclose(f);
}

TEST(btHACDCompoundShape, ChildrenCollideInAWorld) {
    MeshInterface mi;
    mi.addPart(voxelMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    btHACDCompoundShapeParams params;
    // The mesh spans 2 x 2 x 1 from the origin. Centring puts the middle of that box at the body's
    // origin, so the lowest face is 1 below it.
    params.centerMesh = true;
    Decomposition d(new btHACDCompoundShape(mi.get(), params));
    quorvel_test::PhysicsWorld physics;
    physics.addGround();
    btVector3 inertia;
    d->calculateLocalInertia(1, inertia);
    btRigidBody body(1, nullptr, d.shape, inertia);
    // The lowest face starts at y = 2, so the body has to fall and land on its children.
    body.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, 3, 0)));
    physics.world()->addRigidBody(&body);
    physics.simulate(3);
    // The world keeps a pointer to the body, and body is destroyed before physics, so it is taken
    // out first.
    physics.world()->removeRigidBody(&body);
    // Resting on the ground: the lowest face (1 below the box centre) at y = 0.
    EXPECT_NEAR(body.getWorldTransform().getOrigin().y(), 1, 0.1);
}

TEST(btHACDCompoundShape, DecimationWeldsWithinATenthOfTheHalfExtentSum) {
    // A 2x2x2 box (tolerance 0.1 * 3 = 0.3) with two extra points on the
    // edge from corner (1, 1, 1): 0.28 away merges with it, 0.32 does not.
    Mesh mesh = boxMesh(1, 1, 1);
    mesh.verts.push_back({0.72, 1, 1});
    mesh.verts.push_back({0.68, 1, 1});
    // Vertex 7 is the corner (1, 1, 1). Once vertex 8 merges into it, triangle (7, 8, 3) has two
    // equal corners and drops out, which gives 9 vertices and 13 triangles. Vertex 9 lies only
    // 0.04 from vertex 8 but must stay, so a merge does not spread through a point that was itself
    // merged away.
    mesh.tris.push_back({7, 8, 3});
    mesh.tris.push_back({7, 9, 3});
    MeshInterface mi;
    mi.addPart(mesh);
    btHACDCompoundShapeParams params;
    params.decimate = true;
    params.verbose = true;
    StdoutCapture out;
    Decomposition d(new btHACDCompoundShape(mi.get(), params));
    const std::string text = out.text();
    EXPECT_NE(text.find("Numverts: 10 NumTriangles: 14 (from btStridingMeshInterface)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Numverts: 9 NumTriangles: 13 (after mesh decimation)\n"), std::string::npos) << text;
}

// Guards against a failed write (here: no space left) passing for a saved file.
TEST(btHACDCompoundShape, FailedBcsWriteIsReported) {
    // On Linux this device opens normally but fails writes for lack of space, so the failure comes
    // later than with a missing directory. The first open only probes for the device.
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (!full) GTEST_SKIP() << "no /dev/full";
    std::fclose(full);
    MeshInterface mi;
    mi.addPart(boxMesh(1, 1, 1));
    btHACDCompoundShapeParams params;
    // This is a device and not a temp file, so the test does not remove it afterwards.
    params.bcsOutputPath = "/dev/full";
    params.verbose = true;
    StdoutCapture out;
    Decomposition d(new btHACDCompoundShape(mi.get(), params));
    const std::string text = out.text();
    EXPECT_NE(text.find("ERROR: I can't save the btCompoundShape to: \"/dev/full\"\n"), std::string::npos) << text;
    // The error must replace the success message, not come in addition to it.
    EXPECT_EQ(text.find("btCompoundShape saved to"), std::string::npos);
    EXPECT_EQ(d->getNumChildShapes(), 1);
}
