/*
 * Collects shadow casters as world-space triangles, one index list per map over a shared float
 * array. add walks a shape's pieces and hands each to a convex or a concave callback. The convex
 * one reads the drawer's cached hull and stores a point only when a kept triangle first uses it;
 * the concave one has Bullet report the triangles. clear must size the lists before add, and
 * setLight affects later adds only.
 */
#include "render/ShadowCasterBatch.h"

#include <BulletCollision/CollisionShapes/btConcaveShape.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>

#include "render/GL_ShapeDrawer.h"
#include "render/ShadowShapeWalk.h"

namespace {

// A concave part's triangles in world space, unshared.
class WorldTriangles : public btTriangleCallback {
public:
    WorldTriangles(const btTransform& frame, btAlignedObjectArray<float>& vertices,
                   btAlignedObjectArray<unsigned int>& list)
        : frame(frame), vertices(vertices), list(list) {}
    void processTriangle(btVector3* triangle, int, int) override {
        // Numbered from the floats already stored: with 12 of them, the new corners are vertices
        // 4, 5 and 6.
        const unsigned int first = unsigned(vertices.size() / 3);
        for (int k = 0; k < 3; ++k) {
            const btVector3 p = frame * triangle[k];
            vertices.push_back(float(p.x()));
            vertices.push_back(float(p.y()));
            vertices.push_back(float(p.z()));
        }
        for (unsigned int k = 0; k < 3; ++k) list.push_back(first + k);
    }

private:
    const btTransform& frame;
    btAlignedObjectArray<float>& vertices;
    btAlignedObjectArray<unsigned int>& list;
};

}  // namespace

// The light set by setLight is kept.
void ShadowCasterBatch::clear(int maps) {
    vertices.resize(0);
    if (maps < 1) maps = 1;
    lists.resize(maps);
    for (int k = 0; k < maps; ++k) lists[k].resize(0);
}

// Summed over the maps, so a caster added to two maps counts twice.
int ShadowCasterBatch::triangleCount() const {
    int count = 0;
    for (int k = 0; k < lists.size(); ++k) count += lists[k].size() / 3;
    return count;
}

void ShadowCasterBatch::add(GL_ShapeDrawer& drawer, const btTransform& frame, const btCollisionShape* shape,
                            int map) {
    if (map < 0 || map >= lists.size()) return;
    btAlignedObjectArray<unsigned int>& list = lists[map];
    auto convex = [&](const btTransform& pieceFrame, const btConvexShape* piece, const btVector3&) {
        const btShapeHull& hull = drawer.getShapeCache(piece)->hull;
        const int count = hull.numVertices();
        const int indexCount = hull.numIndices();
        if (count <= 0 || indexCount < 3) return;
        const btVector3* points = hull.getVertexPointer();
        const unsigned int* hullIndices = hull.getIndexPointer();
        // World points first; only those of kept triangles stay in the array.
        world.resize(count);
        kept.resize(count);
        btVector3 centre(0, 0, 0);
        for (int v = 0; v < count; ++v) {
            world[v] = pieceFrame * points[v];
            centre += world[v];
            kept[v] = -1;
        }
        // The mean of a convex hull's points lies within it, so it can tell outward from inward
        // below.
        centre /= btScalar(count);
        const bool culls = !towards.isZero();
        for (int i = 0; i + 2 < indexCount; i += 3) {
            const unsigned int corner[3] = {hullIndices[i], hullIndices[i + 1], hullIndices[i + 2]};
            if (corner[0] >= unsigned(count) || corner[1] >= unsigned(count) || corner[2] >= unsigned(count)) continue;
            if (culls) {
                // Outward by the centre, whichever way the hull winds.
                const btVector3& pa = world[int(corner[0])];
                btVector3 normal = (world[int(corner[1])] - pa).cross(world[int(corner[2])] - pa);
                // With centre (0, 0, 0), pa (0, 0, 1) and normal (0, 0, -2) the dot is -2, so the
                // normal flips to (0, 0, 2); light (0, 0, -1) then gives -2 and the triangle
                // stays.
                if (normal.dot(pa - centre) < 0) normal = -normal;
                // Edge-on and degenerate triangles give 0 and are dropped too.
                if (!(normal.dot(towards) < 0)) continue;
            }
            for (unsigned int v : corner) {
                if (kept[int(v)] < 0) {
                    // Taken before push, which raises the count.
                    kept[int(v)] = vertexCount();
                    push(world[int(v)]);
                }
                list.push_back(unsigned(kept[int(v)]));
            }
        }
    };
    auto concave = [&](const btTransform& pieceFrame, const btCollisionShape* piece, const btVector3&) {
        WorldTriangles triangles(pieceFrame, vertices, list);
        // Bullet reports triangles by box, so a huge one takes in the whole shape.
        const btVector3 far(btScalar(1e18), btScalar(1e18), btScalar(1e18));
        static_cast<const btConcaveShape*>(piece)->processAllTriangles(&triangles, -far, far);
    };
    forEachShadowPiece(shape, frame, btVector3(0, 0, 0), convex, concave);
}
