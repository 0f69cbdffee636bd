/*
 * Builds tori of known size, reduces them in place to a triangle limit and checks what is left:
 * the count, the bounds, the indices and the absence of degenerate or repeated triangles. The
 * bounds are measured before and after, since simplify() overwrites the mesh it is given. Other
 * tests cover a mesh that is exactly at the limit, the repeatability of the result, and a whole
 * decomposition that starts from a Bullet mesh and is judged by its printed line and its bounding
 * box.
 */
#include "decomposition/btHACDMeshSimplifier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

#include "decomposition/DecompositionTestMeshes.h"
#include "decomposition/btHACDCompoundShape.h"
#include "decomposition/btHACDInputMesh.h"

using namespace decomposition_test;

namespace {

// A closed torus of majorSegments x minorSegments x 2 triangles, radii 2 and 0.7.
btHACDInputMesh torus(int major, int minor) {
    btHACDInputMesh mesh;
    for (int i = 0; i < major; ++i)
        for (int j = 0; j < minor; ++j) {
            // The minor index j runs fastest, so point (i, j) lands at i * minor + j, the order
            // at() below relies on. The torus axis is y: x and z stay within 2.7, y within 0.7.
            const double a = 2 * M_PI * i / major, b = 2 * M_PI * j / minor;
            mesh.points.push_back(btHACDInputMesh::Point((2 + 0.7 * std::cos(b)) * std::cos(a), 0.7 * std::sin(b),
                                                         (2 + 0.7 * std::cos(b)) * std::sin(a)));
        }
    // The modulo joins the last ring to the first instead of duplicating points: with 300 x 100,
    // at(300, 5) is 5. That is what closes the surface.
    auto at = [&](int i, int j) { return long((i % major) * minor + (j % minor)); };
    for (int i = 0; i < major; ++i)
        for (int j = 0; j < minor; ++j) {
            // Both triangles of a quad share the diagonal from (i, j) to (i + 1, j + 1).
            mesh.triangles.push_back(btHACDInputMesh::Triangle(at(i, j), at(i + 1, j), at(i + 1, j + 1)));
            mesh.triangles.push_back(btHACDInputMesh::Triangle(at(i, j), at(i + 1, j + 1), at(i, j + 1)));
        }
    return mesh;
}

void bounds(const btHACDInputMesh& mesh, double lo[3], double hi[3]) {
    // Starts inside out so that the first point sets both ends; a mesh without points keeps lo
    // above hi.
    lo[0] = lo[1] = lo[2] = 1e30;
    hi[0] = hi[1] = hi[2] = -1e30;
    for (const auto& p : mesh.points) {
        const double c[3] = {p.X(), p.Y(), p.Z()};
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], c[a]);
            hi[a] = std::max(hi[a], c[a]);
        }
    }
}

TEST(btHACDMeshSimplifier, BigMeshesComeDownBelowTheLimitKeepingTheirShape) {
    struct Case {
        int major, minor;
        size_t limit;
    } cases[] = {{300, 100, 6000}, {120, 40, 2000}, {60, 30, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.major * c.minor * 2 << " triangles to " << c.limit);
        btHACDInputMesh mesh = torus(c.major, c.minor);
        double lo0[3], hi0[3];
        // Must come before simplify(), which leaves nothing of the original points to measure.
        bounds(mesh, lo0, hi0);
        const int cells = btHACDMeshSimplifier::simplify(mesh, c.limit);
        // Fatal, because cells is the divisor of the tolerance below and 0 means an untouched
        // mesh.
        ASSERT_GT(cells, 1);
        EXPECT_LE(mesh.triangles.size(), c.limit);
        // Not simplified to nothing: at least a quarter of what is allowed.
        EXPECT_GE(mesh.triangles.size(), c.limit / 4);
        double lo[3], hi[3];
        bounds(mesh, lo, hi);
        for (int a = 0; a < 3; ++a) {
            // One cell is the allowed shift of a bound. The torus is 5.4 wide in x, so 54 cells
            // would allow 0.1.
            const double cell = (hi0[a] - lo0[a]) / cells;
            EXPECT_NEAR(lo[a], lo0[a], cell);
            EXPECT_NEAR(hi[a], hi0[a], cell);
        }
        // No degenerate or repeated triangle, no index out of range.
        std::set<std::array<long, 3>> seen;
        for (const auto& t : mesh.triangles) {
            std::array<long, 3> s = {t.X(), t.Y(), t.Z()};
            for (long i : s) ASSERT_TRUE(i >= 0 && size_t(i) < mesh.points.size());
            EXPECT_TRUE(s[0] != s[1] && s[1] != s[2] && s[0] != s[2]);
            // Sorted after the corner checks so that (0, 1, 2), (2, 0, 1) and (2, 1, 0) all count
            // as the same triangle.
            std::sort(s.begin(), s.end());
            EXPECT_TRUE(seen.insert(s).second);
        }
    }
}

TEST(btHACDMeshSimplifier, SmallMeshesAreLeftAsTheyAre) {
    btHACDInputMesh mesh = torus(20, 10);
    const size_t triangles = mesh.triangles.size();
    // The limit equals the 20 * 10 * 2 = 400 triangles present, so this is the edge case: at the
    // limit nothing is done and 0 comes back.
    EXPECT_EQ(btHACDMeshSimplifier::simplify(mesh, triangles), 0);
    EXPECT_EQ(mesh.triangles.size(), triangles);
}

TEST(btHACDMeshSimplifier, TheSameMeshGivesTheSameCopy) {
    btHACDInputMesh a = torus(200, 60), b = torus(200, 60);
    btHACDMeshSimplifier::simplify(a, 3000);
    btHACDMeshSimplifier::simplify(b, 3000);
    ASSERT_EQ(a.points.size(), b.points.size());
    ASSERT_EQ(a.triangles.size(), b.triangles.size());
    // Exact equality, without a tolerance, and in the same order. The sizes are asserted first
    // because i indexes both lists.
    for (size_t i = 0; i < a.points.size(); ++i) EXPECT_EQ((a.points[i] - b.points[i]).GetNorm(), 0);
}

// A mesh above the limit is decomposed from its copy, with one line that
// says so; the hulls still span the whole model.
TEST(btHACDMeshSimplifier, DecompositionOfABigMeshUsesTheCopyAndSaysSo) {
    const btHACDInputMesh big = torus(150, 50);  // 15,000 triangles
    ASSERT_GT(big.triangles.size(), size_t(btHACDCompoundShape::simplifyAboveTriangles));
    Mesh mesh;
    for (const auto& p : big.points) mesh.verts.push_back({p.X(), p.Y(), p.Z()});
    for (const auto& t : big.triangles) mesh.tris.push_back({int(t.X()), int(t.Y()), int(t.Z())});
    MeshInterface mi;
    mi.addPart(mesh);
    btHACDCompoundShapeParams params;
    params.minNumClusters = 4;
    StdoutCapture out;
    std::unique_ptr<btHACDCompoundShape> shape(new btHACDCompoundShape(mi.get(), params));
    const std::string printed = out.text();
    // A single line break means that no other message was printed while the compound was built.
    EXPECT_EQ(countOccurrences(printed, "\n"), 1) << printed;
    EXPECT_NE(printed.find("Decomposing a simplified copy: 15000 triangles"), std::string::npos) << printed;
    ASSERT_GE(shape->getNumChildShapes(), 1);
    btVector3 lo, hi;
    shape->getAabb(btTransform::getIdentity(), lo, hi);
    // The outer radius is 2 + 0.7 = 2.7 and the half height 0.7; the tolerances cover the drift
    // between the torus and its hulls.
    EXPECT_NEAR(lo.x(), -2.7, 0.3);
    EXPECT_NEAR(hi.x(), 2.7, 0.3);
    EXPECT_NEAR(hi.y(), 0.7, 0.2);
    // The children are deleted here while the compound can still list them; the unique_ptr
    // destroys the compound itself afterwards.
    for (int i = 0; i < shape->getNumChildShapes(); ++i) delete shape->getChildShape(i);
}

}  // namespace
