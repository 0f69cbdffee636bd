#pragma once
// The sides of many shadow volumes gathered in world space into one vertex
// array, so that a stencil sweep is one draw call instead of an immediate-mode
// block per hull. Each convex piece contributes the quads the shape drawer's
// drawShadowVolume would draw for it (same silhouette edges, same sweep),
// moved to world space by the piece's frame. By default each quad is two
// indexed triangles and the sides of one piece share their corners: llvmpipe
// transforms each corner once instead of four times, and sets up triangles
// from its vertex cache (the same pixels: a planar quad split along either
// diagonal covers each of its pixels once). No GL header here.
#include <LinearMath/btAlignedObjectArray.h>
#include <LinearMath/btTransform.h>

#include "render/ShadowSweepUnion.h"

class btCollisionShape;
class btConvexShape;
class GL_ShapeDrawer;

class ShadowVolumeBatch {
public:
    // How the sides go to GL: GL_QUADS of four corners each (as the drawer
    // draws them), GL_TRIANGLES of six, or indexed GL_TRIANGLES on shared corners.
    enum Layout { separateQuads, separateTriangles, sharedTriangles };
    explicit ShadowVolumeBatch(Layout layout = sharedTriangles) : layout(layout) {}

    void clear() {
        vertices.resize(0);
        indices.resize(0);
        sides = 0;
        clipped = 0;
    }
    // From the next add on, leaves out each side that lies wholly outside one
    // of the six planes of the clip volume of clip = m * world point (m
    // column-major, 16 floats): GL would clip it to nothing, so the stencil
    // is the same. Null: every side is kept. Kept across clear.
    void setClipMatrix(const float* m);
    // Sides left out as clipped since the last clear.
    int clippedCount() const { return clipped; }
    // Empties the batch.
    void setLayout(Layout next) {
        layout = next;
        clear();
    }
    Layout currentLayout() const { return layout; }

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

    // Adds the sides of a union of sweeps (ShadowSweepUnion) of an object at
    // the rigid frame, swept by extrusion (object frame): each point by the
    // length its side gives, at most the extrusion, or, above -SIMD_INFINITY,
    // down to cutLevel as add cuts.
    void addSides(const btTransform& frame, const btAlignedObjectArray<ShadowSweepUnion::Side>& sides,
                  const btVector3& extrusion, btScalar cutLevel = -SIMD_INFINITY);

    // From the next add on, in the shared layout: a silhouette corner lying
    // less than tolerance times its hull's margin from the line of its kept
    // neighbours is left out, and the sides on either side of it become one
    // (the margin's rounding gives each box edge several short silhouette
    // edges). 0: every corner is kept, the volumes as the drawer draws them.
    void setCornerTolerance(btScalar tolerance) { cornerTolerance = tolerance; }

    // Sides (quads) added since the last clear, and the triangles they are drawn as.
    int quadCount() const { return sides; }
    int triangleCount() const { return 2 * sides; }
    // Corners sent to GL.
    int vertexCount() const { return vertices.size() / 3; }
    // Corner k (0..3: edge start, edge end, swept end, swept start) of side
    // q in world space, in every layout.
    btVector3 corner(int q, int k) const;

    // The sides with the current GL state; leaves the vertex array client
    // state disabled. Needs a current GL context.
    void draw() const;

    // Whether shape has a concave part (which add refuses) or a part under
    // a uniform scaling wrapper (whose world sweep is the scaled extrusion).
    static bool hasConcavePart(const btCollisionShape* shape);
    static bool hasScaledPart(const btCollisionShape* shape);

private:
    void addPiece(GL_ShapeDrawer& drawer, const btTransform& frame, const btConvexShape* shape,
                  const btVector3& extrusion, btScalar cutLevel);
    int push(const btVector3& v) {
        vertices.push_back(v.x());
        vertices.push_back(v.y());
        vertices.push_back(v.z());
        return vertices.size() / 3 - 1;
    }
    // One side from its corners' vertex numbers (shared layout) or points.
    void addSide(const btVector3& a, const btVector3& b, const btVector3& c, const btVector3& d);
    void addSharedSide(int a, int b, int c, int d);
    // Whether the side with these world corners lies wholly outside a clip plane.
    bool outsideClipVolume(const btVector3& a, const btVector3& b, const btVector3& c, const btVector3& d) const;
    btVector3 vertex(int i) const { return btVector3(vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2]); }

    Layout layout;
    btAlignedObjectArray<float> vertices;  // x, y, z
    btAlignedObjectArray<unsigned int> indices;  // shared layout: three per triangle
    // The shared layout's vertex numbers of one piece's hull vertices, at
    // their silhouette point and their swept point (-1: none yet).
    btAlignedObjectArray<int> topOf, sweptOf;
    int sides = 0;
    // One piece's silhouette chained corner to corner: each edge's end from
    // its start (-1: none), the edges ending at each corner, the chain walked.
    btAlignedObjectArray<int> nextOf, incoming, chain;
    btScalar cornerTolerance = 0;
    bool clips = false;
    btVector3 clipNormals[6];
    btScalar clipOffsets[6];
    int clipped = 0;
};
