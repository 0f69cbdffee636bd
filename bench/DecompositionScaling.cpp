/*
 * Builds a closed torus mesh in memory and times how long HACD takes to split it into convex
 * hulls. The mesh is made once, outside the timing, and the same mesh and settings serve each
 * repeat. The counts of triangles, points and hulls are returned with the times.
 */
#include "DecompositionScaling.h"

#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "decomposition/btHACDCompoundShape.h"

DecompositionRun decomposeTorus(int majorSegments, int minorSegments, int minNumClusters, bool addFacesPoints,
                                int repeats) {
    const btScalar majorRadius = 2, minorRadius = 0.75f;
    std::vector<btScalar> vertices;
    std::vector<int> indices;
    for (int i = 0; i < majorSegments; ++i) {
        const btScalar a = 2 * SIMD_PI * btScalar(i) / btScalar(majorSegments);
        for (int j = 0; j < minorSegments; ++j) {
            const btScalar b = 2 * SIMD_PI * btScalar(j) / btScalar(minorSegments);
            const btScalar ring = majorRadius + minorRadius * std::cos(b);
            vertices.push_back(ring * std::cos(a));
            vertices.push_back(minorRadius * std::sin(b));
            vertices.push_back(ring * std::sin(a));
        }
    }
    // Indices wrap around in both directions, so the last ring joins the first without doubled
    // seam vertices. With 8 x 4 segments, at(8, 1) is 0 * 4 + 1 = 1.
    auto at = [&](int i, int j) { return (i % majorSegments) * minorSegments + (j % minorSegments); };
    for (int i = 0; i < majorSegments; ++i)
        for (int j = 0; j < minorSegments; ++j) {
            // Both triangles of a quad run counter-clockwise seen from outside, so the surface
            // faces outwards throughout.
            const int v00 = at(i, j), v10 = at(i + 1, j), v01 = at(i, j + 1), v11 = at(i + 1, j + 1);
            indices.insert(indices.end(), {v00, v01, v11, v00, v11, v10});
        }
    // Bullet keeps pointers into the two vectors, so they must outlive the mesh and not grow from
    // here on.
    btTriangleIndexVertexArray mesh(int(indices.size() / 3), indices.data(), 3 * sizeof(int), int(vertices.size() / 3),
                                    vertices.data(), 3 * sizeof(btScalar));

    btHACDCompoundShapeParams params;
    params.minNumClusters = minNumClusters;
    params.addFacesPoints = addFacesPoints;

    DecompositionRun run;
    run.triangles = int(indices.size() / 3);
    run.points = int(vertices.size() / 3);
    for (int r = 0; r < repeats; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        btHACDCompoundShape shape(&mesh, params);
        run.ms.add(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        run.hulls = shape.getNumChildShapes();
        // A Bullet compound does not own its children, so they are freed here, after the clock was
        // read.
        for (int i = 0; i < shape.getNumChildShapes(); ++i) delete shape.getChildShape(i);
    }
    return run;
}
