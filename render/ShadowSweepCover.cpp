/*
 * Finds the convex pieces of an object whose hull lies inside the endless shadow sweep of another
 * piece. The cached entry point flattens the shape into hulls with frames, places them in the
 * object's frame and tests them pairwise, first by box and then against the planes bounding each
 * sweep. The sweep vector must be in that same frame. Results are flags indexed in the order the
 * pieces were collected, so whoever reads them must walk the children the same way. They stay
 * stored per object until its shape or the sweep direction changes.
 */
#include "render/ShadowSweepCover.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexShape.h>

#include <vector>

#include "render/GL_ShapeDrawer.h"

namespace {

// A hull counts as inside another's sweep only this far (object units) inside it.
const btScalar insideMargin = btScalar(1e-4);

// Recurses through compounds, multiplying frames so that each leaf ends up in the root's frame. A
// null shape adds no piece and still succeeds; one unsupported leaf stops the whole walk with
// false.
bool collect(GL_ShapeDrawer& drawer, const btCollisionShape* shape, const btTransform& frame,
             btAlignedObjectArray<ShadowSweepCover::Piece>& pieces) {
    if (!shape) return true;
    const int code = shape->getShapeType();
    if (code == COMPOUND_SHAPE_PROXYTYPE) {
        // Last child first, as the batch and the drawer walk them.
        const btCompoundShape* compound = static_cast<const btCompoundShape*>(shape);
        for (int i = compound->getNumChildShapes() - 1; i >= 0; --i)
            if (!collect(drawer, compound->getChildShape(i), frame * compound->getChildTransform(i), pieces))
                return false;
        return true;
    }
    // This must come before the cast below, which is valid for convex shapes only. Scaling
    // wrappers are refused too, though their code lies in the convex range.
    if (code > CUSTOM_CONVEX_SHAPE_TYPE || code == UNIFORM_SCALING_SHAPE_PROXYTYPE) return false;
    // The piece only borrows the hull cache, which the drawer owns.
    pieces.push_back(ShadowSweepCover::Piece{drawer.getShapeCache(static_cast<const btConvexShape*>(shape)), frame});
    return true;
}

// One hull moved to the object's frame.
struct PlacedHull {
    // Same order as the hull's vertices, so triangle indices and edge vertex numbers apply here
    // unchanged.
    std::vector<btVector3> points;
    btVector3 centroid = btVector3(0, 0, 0);
    btVector3 sweepMin, sweepMax;  // box of the hull and of the hull moved by the sweep
    btVector3 hullMin, hullMax;
};

PlacedHull place(const ShadowSweepCover::Piece& piece, const btVector3& sweep) {
    PlacedHull placed;
    const btShapeHull& hull = piece.hull->hull;
    const btVector3* vtx = hull.getVertexPointer();
    placed.points.reserve(size_t(btMax(hull.numVertices(), 0)));
    // The boxes start inverted, so the first point sets both ends. An empty hull keeps its
    // inverted box, which passes any box test; contains() rejects it by its lack of points.
    placed.sweepMin = btVector3(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
    placed.sweepMax = -placed.sweepMin;
    placed.hullMin = placed.sweepMin;
    placed.hullMax = placed.sweepMax;
    for (int i = 0; i < hull.numVertices(); ++i) {
        const btVector3 p = piece.frame * vtx[i];
        placed.points.push_back(p);
        placed.centroid += p;
        placed.hullMin.setMin(p);
        placed.hullMax.setMax(p);
        placed.sweepMin.setMin(p);
        placed.sweepMax.setMax(p);
        placed.sweepMin.setMin(p + sweep);
        placed.sweepMax.setMax(p + sweep);
    }
    if (!placed.points.empty()) placed.centroid /= btScalar(placed.points.size());
    return placed;
}

// The bounding planes of a hull swept without end: n . x <= w for each (n, w).
void sweepPlanes(const ShadowSweepCover::Piece& piece, const PlacedHull& placed, const btVector3& sweep,
                 std::vector<btVector4>& planes) {
    planes.clear();
    const btShapeHull& hull = piece.hull->hull;
    const unsigned int* idx = hull.getIndexPointer();
    const int nv = hull.numVertices();
    auto addPlane = [&](btVector3 n, const btVector3& on, bool faceOnly) {
        const btScalar len = n.length();
        // A sliver triangle, or an edge parallel to the sweep, has no usable normal and adds no
        // plane.
        if (!(len > SIMD_EPSILON)) return;
        n /= len;
        // The centroid lies within the hull, so a normal pointing towards it is flipped outward,
        // whatever the winding.
        if (n.dot(placed.centroid - on) > 0) n = -n;
        // A face turned away from the light bounds nothing of an endless sweep.
        if (faceOnly && n.dot(sweep) > 0) return;
        planes.push_back(btVector4(n.x(), n.y(), n.z(), n.dot(on)));
    };
    // The faces towards the light (or along it).
    for (int t = 0; t + 2 < hull.numIndices(); t += 3) {
        const unsigned int a = idx[t], b = idx[t + 1], c = idx[t + 2];
        if (int(a) >= nv || int(b) >= nv || int(c) >= nv) continue;
        const btVector3& p0 = placed.points[a];
        addPlane((placed.points[b] - p0).cross(placed.points[c] - p0), p0, true);
    }
    // Each silhouette edge swept, as the volume's sides are drawn.
    const btVector3 local = piece.frame.getBasis().transpose() * sweep;
    // Edge normals are in the shape's own frame, hence the sweep turned back by the transpose,
    // which inverts a rotation. Dots of 0.5 and -0.2 multiply to -0.1: a silhouette edge.
    for (int i = 0; i < piece.hull->edges.size(); ++i) {
        const HullEdge& edge = piece.hull->edges[i];
        if (!(edge.normals[0].dot(local) * edge.normals[1].dot(local) < 0)) continue;
        const btVector3& a = placed.points[size_t(edge.vertices[0])];
        const btVector3& b = placed.points[size_t(edge.vertices[1])];
        // This normal is perpendicular to the sweep, so the facing test is off: rounding could
        // make the dot slightly positive and lose the plane.
        addPlane((b - a).cross(sweep), a, false);
    }
}

bool insideAll(const std::vector<btVector4>& planes, const btVector3& p, btScalar margin) {
    for (const btVector4& plane : planes)
        if (!(plane.x() * p.x() + plane.y() * p.y() + plane.z() * p.z() <= plane.w() - margin)) return false;
    return true;
}

bool boxInside(const btVector3& innerMin, const btVector3& innerMax, const btVector3& outerMin,
               const btVector3& outerMax) {
    return innerMin.x() >= outerMin.x() && innerMin.y() >= outerMin.y() && innerMin.z() >= outerMin.z() &&
           innerMax.x() <= outerMax.x() && innerMax.y() <= outerMax.y() && innerMax.z() <= outerMax.z();
}

// An endless sweep holds another when it holds the other's hull.
bool contains(const std::vector<btVector4>& outerPlanes, const PlacedHull& inner, btScalar margin) {
    // Without planes every point would count as inside, so an empty list must mean no. Testing
    // vertices is enough because the swept region is convex.
    if (inner.points.empty() || outerPlanes.empty()) return false;
    for (const btVector3& p : inner.points)
        if (!insideAll(outerPlanes, p, margin)) return false;
    return true;
}

}  // namespace

bool ShadowSweepCover::collectPieces(GL_ShapeDrawer& drawer, const btCollisionShape* shape,
                                     btAlignedObjectArray<Piece>& pieces) {
    // All or nothing: a failed walk leaves the list empty, never half filled.
    pieces.resize(0);
    if (collect(drawer, shape, btTransform::getIdentity(), pieces)) return true;
    pieces.resize(0);
    return false;
}

bool ShadowSweepCover::sweepContains(const Piece& a, const Piece& b, const btVector3& sweep, btScalar margin) {
    const PlacedHull outer = place(a, sweep);
    std::vector<btVector4> planes;
    sweepPlanes(a, outer, sweep, planes);
    return contains(planes, place(b, sweep), margin);
}

void ShadowSweepCover::findCovered(const btAlignedObjectArray<Piece>& pieces, const btVector3& sweep,
                                   btAlignedObjectArray<char>& covered) {
    const int n = pieces.size();
    covered.resize(n);
    // resize() keeps the old values of elements that were already there.
    for (int i = 0; i < n; ++i) covered[i] = 0;
    std::vector<PlacedHull> placed;
    placed.reserve(size_t(n));
    for (int i = 0; i < n; ++i) placed.push_back(place(pieces[i], sweep));
    std::vector<std::vector<btVector4>> planes(static_cast<size_t>(n));
    std::vector<char> planesBuilt(size_t(n), 0);
    for (int b = 0; b < n; ++b) {
        for (int a = 0; a < n; ++a) {
            // A covered piece cannot cover another, so two pieces never excuse each other. If a is
            // itself covered later by c, c's endless sweep holds b as well.
            if (a == b || covered[a]) continue;
            const PlacedHull& outer = placed[size_t(a)];
            const PlacedHull& inner = placed[size_t(b)];
            // The sweep is long past the hulls: a hull outside the box of the other's sweep is not in it.
            if (!boxInside(inner.hullMin, inner.hullMax, outer.sweepMin, outer.sweepMax)) continue;
            // The planes depend on a alone, so they are built at the first pair that needs them
            // and reused for every later b.
            if (!planesBuilt[size_t(a)]) {
                sweepPlanes(pieces[a], outer, sweep, planes[size_t(a)]);
                planesBuilt[size_t(a)] = 1;
            }
            if (contains(planes[size_t(a)], inner, insideMargin)) {
                covered[b] = 1;
                break;
            }
        }
    }
}

// Null means nothing is covered, which includes unsupported shapes and a sweep of no length.
// Otherwise the pointer leads into the object's stored decision, which the next recomputation
// overwrites.
const btAlignedObjectArray<char>* ShadowSweepCover::coveredPieces(GL_ShapeDrawer& drawer,
                                                                  const btCollisionObject* object,
                                                                  const btCollisionShape* shape,
                                                                  const btVector3& sweep) {
    const btScalar length = sweep.length();
    if (!shape || !(length > SIMD_EPSILON)) return nullptr;
    const btVector3 direction = sweep / length;
    // The limit is a squared length, so unit directions may differ by 1e-6: at 10 units that
    // shifts a point by 1e-5, a tenth of insideMargin. A hit keeps the stored direction, so slow
    // turns add up until they force a new decision.
    Decision& decision = decisions[object];
    // A turn far below the margin moves no hull across another's sweep.
    if (decision.shape == shape && (decision.direction - direction).length2() < btScalar(1e-12))
        return decision.anyCovered ? &decision.covered : nullptr;
    ++made;
    decision.shape = shape;
    decision.direction = direction;
    // Reset first, so that a shape that cannot be collected, or has a single piece, is remembered
    // as having nothing covered.
    decision.anyCovered = false;
    decision.covered.resize(0);
    if (collectPieces(drawer, shape, pieces) && pieces.size() > 1) {
        findCovered(pieces, sweep, decision.covered);
        for (int i = 0; i < decision.covered.size(); ++i) decision.anyCovered = decision.anyCovered || decision.covered[i];
    }
    return decision.anyCovered ? &decision.covered : nullptr;
}
