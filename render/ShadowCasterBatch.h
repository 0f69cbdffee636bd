#pragma once
// The world-space triangles of this frame's shadow casters, for the depth
// maps: each piece is the hull its stencil volume sweeps (the drawer's
// reduced hull of a convex piece, reached through scaling wrappers and
// compounds as ShadowVolumeBatch reaches it), a concave part its own
// triangles. A convex piece whose hull could not be built has no vertices
// and casts nothing, as it sweeps no volume. All casters share one vertex
// array; each map draws its own index list. No GL header here.
#include <LinearMath/btAlignedObjectArray.h>
#include <LinearMath/btTransform.h>

class btCollisionShape;
class GL_ShapeDrawer;

class ShadowCasterBatch {
public:
    // Empties the batch and gives it maps index lists (at least one).
    void clear(int maps);
    // Adds the triangles of shape at frame (affine: a uniform scaling wrapper
    // scales it) to map's list. Hull caches are built on first use.
    void add(GL_ShapeDrawer& drawer, const btTransform& frame, const btCollisionShape* shape, int map);

    int mapCount() const { return lists.size(); }
    int vertexCount() const { return vertices.size() / 3; }
    const float* vertexData() const { return vertices.size() ? &vertices[0] : nullptr; }
    // Three vertex numbers per triangle.
    const btAlignedObjectArray<unsigned int>& indices(int map) const { return lists[map]; }
    int triangleCount() const;
    btVector3 vertex(int i) const { return btVector3(vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2]); }

private:
    int push(const btVector3& v) {
        vertices.push_back(float(v.x()));
        vertices.push_back(float(v.y()));
        vertices.push_back(float(v.z()));
        return vertices.size() / 3 - 1;
    }

    btAlignedObjectArray<float> vertices;  // x, y, z
    btAlignedObjectArray<btAlignedObjectArray<unsigned int> > lists;
};
