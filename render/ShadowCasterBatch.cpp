#include "render/ShadowCasterBatch.h"

#include <BulletCollision/CollisionShapes/btConcaveShape.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>

#include "render/GL_ShapeDrawer.h"
#include "render/ShadowShapeWalk.h"

namespace {

// A concave part's triangles in world space, each in both windings: a mesh
// has no outside to wind by, and the maps cull by winding.
class WorldTriangles : public btTriangleCallback {
public:
    WorldTriangles(const btTransform& frame, btAlignedObjectArray<float>& vertices,
                   btAlignedObjectArray<unsigned int>& list)
        : frame(frame), vertices(vertices), list(list) {}
    void processTriangle(btVector3* triangle, int, int) override {
        const unsigned int first = unsigned(vertices.size() / 3);
        for (int k = 0; k < 3; ++k) {
            const btVector3 p = frame * triangle[k];
            vertices.push_back(float(p.x()));
            vertices.push_back(float(p.y()));
            vertices.push_back(float(p.z()));
        }
        const unsigned int corners[6] = {first, first + 1, first + 2, first, first + 2, first + 1};
        for (unsigned int i : corners) list.push_back(i);
    }

private:
    const btTransform& frame;
    btAlignedObjectArray<float>& vertices;
    btAlignedObjectArray<unsigned int>& list;
};

}  // namespace

void ShadowCasterBatch::clear(int maps) {
    vertices.resize(0);
    if (maps < 1) maps = 1;
    lists.resize(maps);
    for (int k = 0; k < maps; ++k) lists[k].resize(0);
}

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
        const unsigned int first = unsigned(vertexCount());
        for (int v = 0; v < count; ++v) push(pieceFrame * points[v]);
        for (int i = 0; i + 2 < indexCount; i += 3) {
            if (hullIndices[i] >= unsigned(count) || hullIndices[i + 1] >= unsigned(count) ||
                hullIndices[i + 2] >= unsigned(count))
                continue;
            for (int k = 0; k < 3; ++k) list.push_back(first + hullIndices[i + k]);
        }
    };
    auto concave = [&](const btTransform& pieceFrame, const btCollisionShape* piece, const btVector3&) {
        WorldTriangles triangles(pieceFrame, vertices, list);
        const btVector3 far(btScalar(1e18), btScalar(1e18), btScalar(1e18));
        static_cast<const btConcaveShape*>(piece)->processAllTriangles(&triangles, -far, far);
    };
    forEachShadowPiece(shape, frame, btVector3(0, 0, 0), convex, concave);
}
