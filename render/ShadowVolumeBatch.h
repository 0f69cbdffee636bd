#pragma once
// The sides of many shadow volumes gathered in world space into one vertex
// array, so that a stencil sweep is one draw call instead of an immediate-mode
// block per hull. Each convex piece contributes the quads the shape drawer's
// drawShadowVolume would draw for it (same silhouette edges, same sweep),
// moved to world space by the piece's frame. No GL header here.
#include <LinearMath/btAlignedObjectArray.h>
#include <LinearMath/btTransform.h>

class btCollisionShape;
class GL_ShapeDrawer;

class ShadowVolumeBatch {
public:
    void clear() { vertices.resize(0); }

    // Adds the volume of shape at frame (an affine frame: a uniform scaling
    // wrapper scales it), swept by extrusion given in the shape's own frame,
    // as drawShadowVolume takes it. The hulls come from the drawer's caches
    // (built on first use). False, and nothing added, when a part of the shape
    // is concave: such a volume is drawn by the drawer. skip, if given, marks
    // the convex pieces to leave out, in ShadowSweepCover::collectPieces order.
    // Above -SIMD_INFINITY, cutLevel is a world height down to which each silhouette
    // point is swept instead, as far as it falls to it within the extrusion
    // (see ShadowVolumeScissor::rectangle): the same sides, cut by a plane.
    bool add(GL_ShapeDrawer& drawer, const btTransform& frame, const btCollisionShape* shape,
             const btVector3& extrusion, const btAlignedObjectArray<char>* skip = nullptr,
             btScalar cutLevel = -SIMD_INFINITY);

    int quadCount() const { return vertices.size() / 12; }
    // x, y, z of the quads' corners in world space, four per quad.
    const btAlignedObjectArray<float>& corners() const { return vertices; }

    // GL_QUADS from the array, with the current GL state; leaves the vertex
    // array client state disabled. Needs a current GL context.
    void draw() const;

    // Whether shape has a concave part (which add refuses) or a part under
    // a uniform scaling wrapper (whose world sweep is the scaled extrusion).
    static bool hasConcavePart(const btCollisionShape* shape);
    static bool hasScaledPart(const btCollisionShape* shape);

private:
    void addPiece(GL_ShapeDrawer& drawer, const btTransform& frame, const btCollisionShape* shape,
                  const btVector3& extrusion, const btAlignedObjectArray<char>* skip, btScalar cutLevel,
                  int& piece);
    void push(const btVector3& v) {
        vertices.push_back(v.x());
        vertices.push_back(v.y());
        vertices.push_back(v.z());
    }

    btAlignedObjectArray<float> vertices;  // x, y, z; four per quad
};
