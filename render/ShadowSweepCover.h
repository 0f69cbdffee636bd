#pragma once
// Which convex pieces of one object's shadow volume add nothing to it.
//
// A decomposed model casts one volume per hull, and its hulls overlap a lot
// along the light. The sweep of a convex hull along the light is convex; a
// hull whose sweep lies inside the sweep of another hull of the same object
// only raises the stencil count where the other one already raises it, so
// dropping it leaves every lit/shadowed decision as it was: while the eye is
// outside all of the frame's volumes, each volume adds one exactly inside
// itself. The volumes are drawn open, swept far enough that their far end
// never shows, so they count as swept without end: B's sweep lies in A's
// when B's hull lies in A's endless sweep, whatever the length. A decision
// is kept for an object while its sweep direction in its own frame stays.
// No GL header.
#include <LinearMath/btAlignedObjectArray.h>
#include <LinearMath/btTransform.h>

#include <unordered_map>

class btCollisionShape;
class btCollisionObject;
class GL_ShapeDrawer;
struct ShapeHullCache;

class ShadowSweepCover {
public:
    // One convex piece of an object's shape: its hull and its rigid frame in the object's frame.
    struct Piece {
        const ShapeHullCache* hull = nullptr;
        btTransform frame = btTransform::getIdentity();
    };

    // The convex pieces of shape in the order ShadowVolumeBatch::add walks
    // them; false (pieces emptied) when a part is concave or scaled.
    static bool collectPieces(GL_ShapeDrawer& drawer, const btCollisionShape* shape,
                              btAlignedObjectArray<Piece>& pieces);

    // Whether b's hull swept without end along sweep (object frame) lies in
    // a's, every point of b at least margin inside.
    static bool sweepContains(const Piece& a, const Piece& b, const btVector3& sweep, btScalar margin);

    // covered[i] true for each piece whose sweep lies inside the sweep of a
    // piece that stays (so that every dropped piece is covered by a kept one).
    static void findCovered(const btAlignedObjectArray<Piece>& pieces, const btVector3& sweep,
                            btAlignedObjectArray<char>& covered);

    // The pieces of object's shape (in collectPieces order) that can be left
    // out of its volume swept by sweep (object frame); null when none can (a
    // single piece, a concave or scaled part). The caller sees to it that
    // the eye lies outside every volume of the frame. Valid until the next
    // call for the same object.
    const btAlignedObjectArray<char>* coveredPieces(GL_ShapeDrawer& drawer, const btCollisionObject* object,
                                                    const btCollisionShape* shape, const btVector3& sweep);

    // Forgets every kept decision (objects may have gone).
    void clear() { decisions.clear(); }

    // Decisions made afresh since the last clear, for the benchmark.
    int decisionsMade() const { return made; }

private:
    struct Decision {
        const btCollisionShape* shape = nullptr;
        btVector3 direction = btVector3(0, 0, 0);  // unit sweep direction, object frame
        bool anyCovered = false;
        btAlignedObjectArray<char> covered;
    };
    std::unordered_map<const btCollisionObject*, Decision> decisions;
    btAlignedObjectArray<Piece> pieces;
    int made = 0;
};
