#pragma once
// The world-space triangles of this frame's shadow casters, for the depth
// maps: each piece is the hull its stencil volume sweeps (the drawer's
// reduced hull of a convex piece, reached through scaling wrappers and
// compounds as ShadowVolumeBatch reaches it), a concave part its own
// triangles. A convex piece whose hull could not be built has no vertices
// and casts nothing, as it sweeps no volume. All casters share one vertex
// array; each map draws its own index list, which spans one range of the
// array when casters are added map by map. No GL header here.
#include <LinearMath/btAlignedObjectArray.h>
#include <LinearMath/btTransform.h>

class btCollisionShape;
class GL_ShapeDrawer;

class ShadowCasterBatch {
public:
    // Empties the batch and gives it maps index lists (at least one).
    void clear(int maps);
    // From the next add on, a hull's triangles turned away from a light
    // travelling along light are left out: the hull's own triangles turned
    // towards it lie nearer the light over the same outline. Zero: every
    // triangle kept. A concave part's triangles are all kept, once each.
    void setLight(const btVector3& light) { towards = light; }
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
    // The point as stored (in floats).
    btVector3 push(const btVector3& v) {
        vertices.push_back(float(v.x()));
        vertices.push_back(float(v.y()));
        vertices.push_back(float(v.z()));
        return vertex(vertexCount() - 1);
    }

    btVector3 towards = btVector3(0, 0, 0);
    btAlignedObjectArray<btVector3> world;  // one hull's points
    btAlignedObjectArray<int> kept;         // their vertex numbers, -1: none yet
    btAlignedObjectArray<float> vertices;  // x, y, z
    btAlignedObjectArray<btAlignedObjectArray<unsigned int> > lists;
};
