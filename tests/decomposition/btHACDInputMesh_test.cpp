/*
 * Tests the steps that turn a mesh interface into the points and triangles given to HACD: choosing
 * sub-parts, reading their buffers, bounds, welding tolerance, transform, welding and the removal
 * of non-finite points. A typical test fills a small btHACDInputMesh, runs one step that changes
 * it in place, and compares points and index triples, whose order counts. Welding exists as weld,
 * which uses a grid, and weldDirect, a plain scan that serves as the reference. Small cases worked
 * by hand fix the welding rules for both, and a random test then requires the two to agree bit for
 * bit.
 */
#include "decomposition/btHACDInputMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "decomposition/DecompositionTestMeshes.h"

using namespace decomposition_test;

namespace {

// One selection object serves the whole run, because take moves a cursor and so depends on earlier
// calls; sub-parts are asked for in rising order from 0.
std::vector<int> selectedOf(const std::vector<int>& selection, int count) {
    btHACDSubPartSelection selected(selection);
    std::vector<int> used;
    for (int k = 0; k < count; ++k)
        if (selected.take(k)) used.push_back(k);
    return used;
}

btHACDInputMesh::Point pt(double x, double y, double z) { return btHACDInputMesh::Point(x, y, z); }

// With the default tolerance of 0, EXPECT_NEAR accepts only an exact match.
void expectPoint(const btHACDInputMesh::Point& p, double x, double y, double z, double tolerance = 0) {
    EXPECT_NEAR(p.X(), x, tolerance);
    EXPECT_NEAR(p.Y(), y, tolerance);
    EXPECT_NEAR(p.Z(), z, tolerance);
}

// Copies the indices into plain arrays, which compare with == and print readably when a test
// fails.
std::vector<std::array<long, 3>> trianglesOf(const btHACDInputMesh& mesh) {
    std::vector<std::array<long, 3>> out;
    for (const auto& t : mesh.triangles) out.push_back({t.X(), t.Y(), t.Z()});
    return out;
}

// Compares representations, since == would call two equal NaNs different and would accept -0 for
// +0.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(btHACDSubPartSelection, SelectsByCursorOverTheSortedList) {
    struct Case {
        std::vector<int> selection;
        std::vector<int> used;
    };
    // An empty selection means every sub-part. For {1, 1, 3} the cursor stands on the second 1
    // after sub-part 1 is taken; 2, 3 and 4 do not match it, so the 3 behind it is never reached.
    const Case cases[] = {
        {{}, {0, 1, 2, 3, 4}},  {{3, 1}, {1, 3}},  // sorted before use
        {{1, 1, 3}, {1}},                          // a repeated entry ends the selection
        {{4, 0, 2}, {0, 2, 4}}, {{7}, {}},         // past the last sub-part
        {{-1, 2}, {}},                             // an entry no sub-part can match blocks the rest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.selection));
        EXPECT_EQ(selectedOf(c.selection, 5), c.used);
    }
}

TEST(btHACDInputMesh, GathersAVertexArraySharedBySubPartsOnce) {
    MeshInterface mi;
    const Mesh box = boxMesh(1, 1, 1);
    // The box's 12 triangles are split into 6 for the part that owns the vertices and 6 for a part
    // that shares them, so triangles 0 to 5, 6 to 11 and 12 to 23 come from the three parts in
    // turn.
    const int owner = mi.addPart(Mesh{box.verts, {box.tris.begin(), box.tris.begin() + 6}});
    mi.addSharingPart(owner, {box.tris.begin() + 6, box.tris.end()});
    mi.addPart(boxMesh(1, 1, 1, 5, 0, 0));

    btHACDInputMesh mesh;
    mesh.gatherSubParts(*mi.get(), {});
    EXPECT_EQ(mesh.points.size(), 16u);  // 8 shared + 8 of the third part, not 24
    ASSERT_EQ(mesh.triangles.size(), 24u);
    // The sharing part indexes the first copy; the third part is offset by 8.
    EXPECT_EQ(trianglesOf(mesh)[6], (std::array<long, 3>{box.tris[6][0], box.tris[6][1], box.tris[6][2]}));
    EXPECT_EQ(trianglesOf(mesh)[12], (std::array<long, 3>{8 + box.tris[0][0], 8 + box.tris[0][1], 8 + box.tris[0][2]}));
    EXPECT_EQ(mesh.droppedTriangles, 0);
}

TEST(btHACDInputMesh, GatheringASharingPartAloneStillIndexesItsFirstCopy) {
    MeshInterface mi;
    const Mesh box = boxMesh(1, 1, 1);
    mi.addPart(boxMesh(2, 2, 2));
    const int owner = mi.addPart(box);
    mi.addSharingPart(owner, {{0, 1, 2}});

    btHACDInputMesh mesh;
    // The selection is given out of order and leaves out part 0. The owner's 8 points therefore
    // start at index 0, and the 12 + 1 triangles end with the one from the sharing part, with its
    // indices unshifted.
    mesh.gatherSubParts(*mi.get(), {2, 1});
    EXPECT_EQ(mesh.points.size(), 8u);
    ASSERT_EQ(mesh.triangles.size(), 13u);
    EXPECT_EQ(trianglesOf(mesh).back(), (std::array<long, 3>{0, 1, 2}));
    // Corner (1, 1, 1) belongs to the small box, which shows that the points did not come from the
    // larger part 0.
    expectPoint(mesh.points[7], 1, 1, 1);
}

TEST(btHACDInputMesh, ReadsEveryVertexAndIndexLayout) {
    struct Case {
        const char* name;
        PHY_ScalarType vertexType;
        int vertexStride;
        PHY_ScalarType indexType;
        int indexStride;
    };
    // Strides beyond the packed size leave bytes to skip: 13 is three floats plus 1 byte, and 7 is
    // three shorts plus 1. With those odd strides the elements cannot all be aligned for their
    // type.
    const Case cases[] = {
        {"packed float", PHY_FLOAT, 12, PHY_INTEGER, 12},
        {"float stride 16", PHY_FLOAT, 16, PHY_INTEGER, 12},
        {"double stride 32", PHY_DOUBLE, 32, PHY_INTEGER, 16},
        {"packed double, short indices", PHY_DOUBLE, 24, PHY_SHORT, 6},
        {"odd strides", PHY_FLOAT, 13, PHY_SHORT, 7},
    };
    const Mesh box = boxMesh(0.5, 1.25, 2, 1, 2, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshInterface mi;
        // A different box comes first, so reading part 1 must pick the right buffers and still
        // give indices that count from 0.
        mi.addPart(boxMesh(9, 9, 9));
        mi.addPart(box, c.vertexType, c.vertexStride, c.indexType, c.indexStride);
        btHACDInputMesh mesh;
        mesh.readSubPart(*mi.get(), 1);
        ASSERT_EQ(mesh.points.size(), 8u);
        // Exact comparison works even for float storage: coordinates such as 1 + 0.5 and 2 - 1.25
        // have exact binary values.
        for (size_t i = 0; i < 8; ++i) expectPoint(mesh.points[i], box.verts[i][0], box.verts[i][1], box.verts[i][2]);
        ASSERT_EQ(mesh.triangles.size(), 12u);
        for (size_t t = 0; t < 12; ++t)
            EXPECT_EQ(trianglesOf(mesh)[t], (std::array<long, 3>{box.tris[t][0], box.tris[t][1], box.tris[t][2]}));
    }
}

// Guards against handing HACD indices past the vertex array (a read out of
// bounds inside the library).
TEST(btHACDInputMesh, DropsTrianglesWithIndicesOutsideTheirVertexArray) {
    MeshInterface mi;
    Mesh mesh = tetrahedronMesh();
    // The tetrahedron has vertices 0 to 3, so 4 is the first index past the end and -1 lies before
    // the start.
    mesh.tris.push_back({0, 1, 4});
    mesh.tris.push_back({-1, 1, 2});
    mi.addPart(mesh);
    mi.addSharingPart(0, {{1, 2, 3}, {2, 3, 99}});

    btHACDInputMesh read;
    read.readSubPart(*mi.get(), 0);
    EXPECT_EQ(read.triangles.size(), 4u);
    EXPECT_EQ(read.droppedTriangles, 2);

    btHACDInputMesh gathered;
    gathered.gatherSubParts(*mi.get(), {});
    // The sharing part adds no points. It brings one good triangle and one with index 99, giving 4
    // + 1 kept and 2 + 1 dropped.
    EXPECT_EQ(gathered.points.size(), 4u);
    EXPECT_EQ(gathered.triangles.size(), 5u);
    EXPECT_EQ(gathered.droppedTriangles, 3);
}

TEST(btHACDInputMesh, BoundsCoverEverySubPartWhateverTheSelection) {
    MeshInterface mi;
    mi.addPart(boxMesh(1, 1, 1));
    mi.addPart(boxMesh(1, 1, 1, 4, 0, 0), PHY_DOUBLE, 24, PHY_INTEGER, 12);
    double center[3], half[3];
    // On x the boxes span -1 to 1 and 3 to 5, together -1 to 5: centre 2, half size 3. The second
    // box is stored as double, so both vertex types are read.
    btHACDInputMesh::computeBounds(*mi.get(), center, half);
    EXPECT_DOUBLE_EQ(center[0], 2);
    EXPECT_DOUBLE_EQ(center[1], 0);
    EXPECT_DOUBLE_EQ(half[0], 3);
    EXPECT_DOUBLE_EQ(half[2], 1);

    MeshInterface empty;
    // center and half still hold the earlier results here, so the zeros checked below must really
    // be written for a mesh without parts.
    btHACDInputMesh::computeBounds(*empty.get(), center, half);
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(center[a], 0);
        EXPECT_EQ(half[a], 0);
    }
}

TEST(btHACDInputMesh, WeldingTolerance) {
    const double unitHalf[3] = {1, 1, 1};
    const double flatHalf[3] = {2, 0, 1};
    struct Case {
        const char* name;
        bool decimate;
        float factor;
        const double* half;
        btVector3 scaling;
        double tolerance;
    };
    // With decimate set, the tolerance is the factor times the sum of half sizes, each multiplied
    // by the absolute scale of its axis. The flat box gives 0.1 * (2 * 2 + 0 * 5 + 1 * 3) = 0.7,
    // and the mirrored one 0.5 * 3 = 1.5 since the sign of the scale drops out. Without decimate,
    // the same box and factor that give 0.3 play no part.
    const Case cases[] = {
        {"coincident only", false, 0.1f, unitHalf, btVector3(1, 1, 1), 1.1920929e-7},
        {"2x2x2 box at factor 0.1", true, 0.1f, unitHalf, btVector3(1, 1, 1), 0.3},
        {"scaled", true, 0.1f, flatHalf, btVector3(2, 5, 3), 0.1 * (4 + 0 + 3)},
        {"mirrored", true, 0.5f, unitHalf, btVector3(-1, 1, 1), 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The margin covers the factor being a float: 0.1f is not exactly 0.1.
        EXPECT_NEAR(btHACDInputMesh::weldingTolerance(c.decimate, c.factor, c.half, c.scaling), c.tolerance, 1e-7);
    }
}

TEST(btHACDInputMesh, TransformCentresThenTranslatesThenScales) {
    btHACDInputMesh mesh;
    mesh.points = {pt(1, 2, 3), pt(3, 4, 5)};
    const double center[3] = {2, 3, 4};
    // The order shows in the x of the first point: (1 - 2 + 1) * 2 = 0, while scaling before the
    // translation would give (1 - 2) * 2 + 1 = -1.
    mesh.transform(true, center, btVector3(1, 0, 0), btVector3(2, 3, -1));
    expectPoint(mesh.points[0], (1 - 2 + 1) * 2, (2 - 3) * 3, (3 - 4) * -1.0);
    expectPoint(mesh.points[1], (3 - 2 + 1) * 2, (4 - 3) * 3, (5 - 4) * -1.0);

    btHACDInputMesh untouched;
    untouched.points = {pt(1, 2, 3)};
    // With the flag false, the nonzero centre must be ignored.
    untouched.transform(false, center, btVector3(0, 0, 0), btVector3(1, 1, 1));
    expectPoint(untouched.points[0], 1, 2, 3);
}

TEST(btHACDInputMesh, WeldMergesCoincidentVerticesAndDropsDegenerateTriangles) {
    btHACDInputMesh mesh;
    // A quad with its shared edge stored twice, a point 1e-6 away from
    // corner 0, and a sliver triangle that collapses when welded.
    mesh.points = {pt(0, 0, 0), pt(1, 0, 0), pt(1, 1, 0), pt(1, 0, 0), pt(1, 1, 0), pt(0, 1, 0), pt(1e-6, 0, 0)};
    // Points 1 and 3 become point 1, 2 and 4 become 2, and 5 and 6 move down to 3 and 4. Triangle
    // {1, 3, 6} turns into {1, 1, 4} and is dropped for its repeated corner, while {6, 1, 5}
    // becomes {4, 1, 3} and keeps its corner order.
    mesh.triangles = {{0, 1, 2}, {3, 4, 5}, {1, 3, 6}, {6, 1, 5}};
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant ? "direct" : "grid");
        btHACDInputMesh m = mesh;
        // Without decimate the half sizes are not needed, so a null pointer is passed for them.
        const double t = btHACDInputMesh::weldingTolerance(false, 0.1f, nullptr, btVector3(1, 1, 1));
        variant ? m.weldDirect(t) : m.weld(t);
        ASSERT_EQ(m.points.size(), 5u);
        expectPoint(m.points[3], 0, 1, 0);
        expectPoint(m.points[4], 1e-6, 0, 0);  // stays apart from (0, 0, 0)
        EXPECT_EQ(trianglesOf(m), (std::vector<std::array<long, 3>>{{0, 1, 2}, {1, 2, 3}, {4, 1, 3}}));
    }
}

TEST(btHACDInputMesh, WeldToleranceIsStrictOnEveryAxis) {
    struct Case {
        const char* name;
        btHACDInputMesh::Point other;
        bool merged;
    };
    // Closeness is judged axis by axis, not by distance: (0.29, -0.29, 0.29) is about 0.5 away
    // from the origin and still merges at 0.3. One axis out of range is enough to keep points
    // apart.
    const Case cases[] = {
        {"0.29 on x", pt(0.29, 0, 0), true},
        {"0.31 on x", pt(0.31, 0, 0), false},
        {"0.29 on all", pt(0.29, -0.29, 0.29), true},
        {"0.31 on z only", pt(0, 0, 0.31), false},
        {"exactly the tolerance", pt(0.25, 0, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int variant = 0; variant < 2; ++variant) {
            btHACDInputMesh m;
            m.points = {pt(0, 0, 0), c.other};
            // The boundary case uses 0.25 because it is exact in binary, so the difference equals
            // the tolerance with no rounding to blur the result.
            const double t = c.other.X() == 0.25 ? 0.25 : 0.3;
            variant ? m.weldDirect(t) : m.weld(t);
            EXPECT_EQ(m.points.size(), c.merged ? 1u : 2u);
        }
    }
}

// Guards the welding quirk: a point taken by an earlier seed is taken again
// by a later seed it lies close to, while the earlier mean keeps it.
TEST(btHACDInputMesh, WeldRetakesPointsCloseToALaterSeed) {
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant ? "direct" : "grid");
        btHACDInputMesh m;
        m.points = {pt(0, 0, 0), pt(0.4, 0, 0), pt(0.2, 0, 0), pt(5, 0, 0)};
        // Seed 0 takes point 2, as 0.2 < 0.3, but not point 1 at 0.4. Point 1 then seeds its own
        // group and takes point 2 again, so point 2 ends up mapped to the later group. Triangle
        // {0, 2, 3} becomes {0, 1, 2}, and {1, 2, 3} becomes {1, 1, 2} and is dropped.
        m.triangles = {{0, 2, 3}, {1, 2, 3}};
        variant ? m.weldDirect(0.3) : m.weld(0.3);
        ASSERT_EQ(m.points.size(), 3u);
        expectPoint(m.points[0], 0.1, 0, 0, 1e-12);  // (0 + 0.2) / 2
        expectPoint(m.points[1], 0.3, 0, 0, 1e-12);  // (0.4 + 0.2) / 2
        EXPECT_EQ(trianglesOf(m), (std::vector<std::array<long, 3>>{{0, 1, 2}}));
    }
}

// Guards the grid weld against ever differing from the plain scan: points,
// their order and the triangles must come out bit for bit the same.
TEST(btHACDInputMesh, GridWeldMatchesTheDirectScanOnRandomPointSets) {
    // The fixed seed makes a failing set come up again on the next run.
    std::mt19937 random(1234);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double spread;
        double tolerance;
        int points;
    };
    // Several rows strain any conversion of coordinates to cell numbers. At 1e13 with a tolerance
    // near 1.2e-7 the quotient is about 8e19, more than a 64-bit integer holds, and zero, infinite
    // or NaN tolerances give no usable cell size at all.
    const Case cases[] = {
        {"coincident tolerance", 1, 1.1920929e-7, 600},
        {"clustered", 1, 0.05, 600},
        {"dense", 1, 0.2, 400},
        {"everything merges", 1, 10, 200},
        {"large coordinates", 1e13, 1.1920929e-7, 300},
        {"tiny tolerance", 1e-3, 1e-300, 200},
        {"zero tolerance", 1, 0, 100},
        {"negative tolerance", 1, -1, 100},
        {"infinite tolerance", 1, inf, 100},
        {"NaN tolerance", 1, nan, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 4; ++round) {
            btHACDInputMesh mesh;
            std::uniform_real_distribution<double> coordinate(-c.spread, c.spread);
            // At 0.9 of the tolerance, a moved point stays within reach of its source on every
            // axis. The fallback of 1 only gives the distribution a valid range, as jitter is not
            // used when the tolerance is unusable.
            const double reach = std::isfinite(c.tolerance) && c.tolerance > 0 ? c.tolerance * 0.9 : 1;
            std::uniform_real_distribution<double> jitter(-reach, reach);
            std::uniform_int_distribution<int> pick(0, 1 << 30);
            for (int i = 0; i < c.points; ++i) {
                // Kinds 0 to 2 of 10 ask for a point near an earlier one, with kind 0 an exact
                // copy. Kind 3 gives non-finite coordinates, but in the last round only, so the
                // first three rounds stay finite. The check for an empty list also keeps the
                // modulo from dividing by zero.
                const int kind = pick(random) % 10;
                if (kind < 3 && !mesh.points.empty() && std::isfinite(c.tolerance) && c.tolerance > 0) {
                    // Near an earlier point, sometimes exactly on it.
                    btHACDInputMesh::Point p = mesh.points[pick(random) % mesh.points.size()];
                    if (kind > 0) p += pt(jitter(random), jitter(random), jitter(random));
                    mesh.points.push_back(p);
                } else if (kind == 3 && round == 3) {
                    mesh.points.push_back(pt(pick(random) % 2 ? nan : inf, coordinate(random), -inf));
                } else {
                    mesh.points.push_back(pt(coordinate(random), coordinate(random), coordinate(random)));
                }
            }
            std::uniform_int_distribution<long> index(0, c.points - 1);
            // Corners are drawn independently, so some triangles repeat a vertex even before
            // welding.
            for (int t = 0; t < c.points; ++t)
                mesh.triangles.push_back(btHACDInputMesh::Triangle(index(random), index(random), index(random)));

            btHACDInputMesh grid = mesh, direct = mesh;
            grid.weld(c.tolerance);
            direct.weldDirect(c.tolerance);
            // The counts must match before the loop, which uses one index for both lists.
            ASSERT_EQ(grid.points.size(), direct.points.size());
            for (size_t i = 0; i < grid.points.size(); ++i) {
                ASSERT_TRUE(sameBits(grid.points[i].X(), direct.points[i].X())) << i;
                ASSERT_TRUE(sameBits(grid.points[i].Y(), direct.points[i].Y())) << i;
                ASSERT_TRUE(sameBits(grid.points[i].Z(), direct.points[i].Z())) << i;
            }
            EXPECT_EQ(trianglesOf(grid), trianglesOf(direct));
        }
    }
}

// Guards against NaN or infinite coordinates reaching HACD, which turns
// every hull it returns into NaN.
TEST(btHACDInputMesh, RemovesNonFinitePointsAndTheirTriangles) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    btHACDInputMesh m;
    m.points = {pt(0, 0, 0), pt(nan, 0, 0), pt(1, 0, 0), pt(0, 1, 0), pt(0, 0, HUGE_VAL)};
    m.triangles = {{0, 2, 3}, {0, 1, 2}, {2, 3, 4}, {3, 2, 0}};
    // Points 1 and 4 go, so 0, 2 and 3 are renumbered 0, 1 and 2. The two triangles that used a
    // removed point go with them, and {3, 2, 0} becomes {2, 1, 0} with its corner order kept.
    EXPECT_EQ(m.removeNonFinitePoints(), 2);
    ASSERT_EQ(m.points.size(), 3u);
    expectPoint(m.points[2], 0, 1, 0);
    EXPECT_EQ(trianglesOf(m), (std::vector<std::array<long, 3>>{{0, 1, 2}, {2, 1, 0}}));
    // A second call finds nothing left to remove, so the count is per call and not a running
    // total.
    EXPECT_EQ(m.removeNonFinitePoints(), 0);
}
