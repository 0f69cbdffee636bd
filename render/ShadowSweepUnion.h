#pragma once
// The sides of the union of one object's hull sweeps.
//
// A decomposed model casts one volume per hull, and along the light those
// volumes overlap: the sides of one hull that run inside another hull's
// sweep add +1/-1 pairs to the stencil that only cost fill and set-up. The
// union of the sweeps is what shadows; its sides are the hulls' sides less
// what lies inside another hull's sweep. A hull swept without end along d is
// convex and grows along d, so a side point e + t d (e on a silhouette edge)
// once inside stays inside: each edge keeps, point by point, the sweep up to
// where it enters the first other sweep, a piecewise-linear length along the
// edge. While the eye lies outside the object's sweeps, a visible point that
// no hull hides counts 1 inside the union and 0 outside, as the per-hull
// volumes count at least 1 and 0. An edge point counts inside only when a
// margin inside, so touching hulls keep both sides (which cancel). A result
// is kept for an object while its sweep direction in its own frame stays.
// No GL header.
#include <LinearMath/btAlignedObjectArray.h>
#include <LinearMath/btTransform.h>

#include <unordered_map>

#include "render/ShadowSweepCover.h"

class btCollisionShape;
class btCollisionObject;
class GL_ShapeDrawer;

class ShadowSweepUnion {
public:
    // One side of the union in the object's frame: the silhouette edge
    // piece a-b (wound as the drawer winds the whole edge) swept along the
    // sweep's direction by lengthA at a and lengthB at b, linear between
    // (object units; SIMD_INFINITY at both: the whole sweep). Where the
    // next piece of the same edge is swept less far, its swept corner is a
    // corner of this one too (jointA at a, jointB at b; SIMD_INFINITY: none),
    // so that the pieces share the edge between them exactly.
    struct Side {
        btVector3 a, b;
        btScalar lengthA, lengthB;
        btScalar jointA = SIMD_INFINITY, jointB = SIMD_INFINITY;
    };

    // The union's sides for pieces swept along direction (object frame, any length).
    static void build(const btAlignedObjectArray<ShadowSweepCover::Piece>& pieces, const btVector3& direction,
                      btAlignedObjectArray<Side>& sides);

    // The union's sides of object's shape swept along sweep (object frame);
    // null when its volume is better drawn hull by hull (a single piece, a
    // concave or scaled part). The caller sees to it that the eye lies
    // outside the object's sweeps. Valid until the next call for the object.
    const btAlignedObjectArray<Side>* sidesFor(GL_ShapeDrawer& drawer, const btCollisionObject* object,
                                               const btCollisionShape* shape, const btVector3& sweep);

    // Forgets every kept result (objects may have gone).
    void clear() { results.clear(); }
    // Results computed afresh since the last clear, for the benchmark.
    int resultsMade() const { return made; }

private:
    struct Result {
        const btCollisionShape* shape = nullptr;
        btVector3 direction = btVector3(0, 0, 0);  // unit, object frame
        bool merged = false;
        btAlignedObjectArray<Side> sides;
    };
    std::unordered_map<const btCollisionObject*, Result> results;
    btAlignedObjectArray<ShadowSweepCover::Piece> pieces;
    int made = 0;
};
