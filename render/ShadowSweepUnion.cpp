#include "render/ShadowSweepUnion.h"

#include <algorithm>
#include <vector>

#include "render/GL_ShapeDrawer.h"

namespace {

// An edge point counts as inside another sweep only this far (object units) inside it.
const btScalar insideMargin = btScalar(1e-4);
// A side kept no longer than this is the margin's spur where a hull touches
// another (a side of neither's union): not drawn.
const btScalar spurLength = 10 * insideMargin;
// Edge parameters closer than this are one.
const btScalar sameParameter = btScalar(1e-6);

// A line over the edge parameter s in [0, 1]: at0 + s * (at1 - at0).
struct Line {
    btScalar at0, at1;
    // Exact at the ends, so that pieces meeting there meet exactly.
    btScalar at(btScalar s) const { return s == 0 ? at0 : s == 1 ? at1 : at0 + s * (at1 - at0); }
};

btVector3 along(const btVector3& a, const btVector3& b, btScalar s) { return s == 0 ? a : s == 1 ? b : a.lerp(b, s); }

// Where two lines cross, if inside (lo, hi).
bool crossing(const Line& p, const Line& q, btScalar lo, btScalar hi, btScalar& s) {
    const btScalar d0 = p.at0 - q.at0, d1 = p.at1 - q.at1;
    if (!(d0 * d1 < 0)) return false;
    s = d0 / (d0 - d1);
    return s > lo + sameParameter && s < hi - sameParameter;
}

// One hull in the object's frame, swept without end along the direction.
struct SweptHull {
    std::vector<btVector3> points;
    // Bounding planes n . x <= w: along the direction (sides) and towards it (faces).
    std::vector<btVector4> sides, faces;
    std::vector<std::pair<int, int>> silhouette;  // edges, wound as the drawer winds them
    btScalar min1 = BT_LARGE_FLOAT, max1 = -BT_LARGE_FLOAT, min2 = BT_LARGE_FLOAT, max2 = -BT_LARGE_FLOAT;
};

SweptHull sweep(const ShadowSweepCover::Piece& piece, const btVector3& d, const btVector3& u1, const btVector3& u2) {
    SweptHull swept;
    const btShapeHull& hull = piece.hull->hull;
    const int nv = hull.numVertices();
    if (nv <= 0) return swept;
    const btVector3* vtx = hull.getVertexPointer();
    btVector3 centroid(0, 0, 0);
    for (int i = 0; i < nv; ++i) {
        const btVector3 p = piece.frame * vtx[i];
        swept.points.push_back(p);
        centroid += p;
        swept.min1 = btMin(swept.min1, p.dot(u1));
        swept.max1 = btMax(swept.max1, p.dot(u1));
        swept.min2 = btMin(swept.min2, p.dot(u2));
        swept.max2 = btMax(swept.max2, p.dot(u2));
    }
    centroid /= btScalar(nv);
    auto addPlane = [&](btVector3 n, const btVector3& on, bool side) {
        const btScalar length = n.length();
        if (!(length > SIMD_EPSILON)) return;
        n /= length;
        if (n.dot(centroid - on) > 0) n = -n;
        const btScalar along = n.dot(d);
        const btVector4 plane(n.x(), n.y(), n.z(), n.dot(on));
        if (side || btFabs(along) < btScalar(1e-6))
            swept.sides.push_back(plane);
        else if (along < 0)  // a face turned away from the light bounds nothing of an endless sweep
            swept.faces.push_back(plane);
    };
    const unsigned int* idx = hull.getIndexPointer();
    for (int t = 0; t + 2 < hull.numIndices(); t += 3) {
        const unsigned int a = idx[t], b = idx[t + 1], c = idx[t + 2];
        if (int(a) >= nv || int(b) >= nv || int(c) >= nv) continue;
        const btVector3& p0 = swept.points[a];
        addPlane((swept.points[b] - p0).cross(swept.points[c] - p0), p0, false);
    }
    const btVector3 local = piece.frame.getBasis().transpose() * d;
    forEachSilhouetteEdge(*piece.hull, local, [&](int a, int b) {
        swept.silhouette.emplace_back(a, b);
        addPlane((swept.points[size_t(b)] - swept.points[size_t(a)]).cross(d), swept.points[size_t(a)], true);
    });
    return swept;
}

// How far along d the points a + s (b - a) go before they are inside other's
// sweep: on [lo, hi] the upper envelope of lines (beyond: never).
struct Entry {
    btScalar lo = 0, hi = 1;
    std::vector<Line> lines;
    btScalar at(btScalar s) const {
        btScalar v = 0;
        for (const Line& l : lines) v = btMax(v, l.at(s));
        return v;
    }
};

bool enters(const SweptHull& other, const btVector3& a, const btVector3& b, const btVector3& d, Entry& entry) {
    entry.lo = 0;
    entry.hi = 1;
    entry.lines.clear();
    for (const btVector4& p : other.sides) {
        const btVector3 n(p.x(), p.y(), p.z());
        const btScalar f0 = n.dot(a) - p.w() + insideMargin, f1 = n.dot(b) - p.w() + insideMargin;
        if (f0 > 0 && f1 > 0) return false;
        if (f0 <= 0 && f1 <= 0) continue;
        const btScalar s = f0 / (f0 - f1);
        if (f0 > 0)
            entry.lo = btMax(entry.lo, s);
        else
            entry.hi = btMin(entry.hi, s);
        if (!(entry.hi - entry.lo > sameParameter)) return false;
    }
    entry.lines.push_back(Line{0, 0});
    for (const btVector4& p : other.faces) {
        const btVector3 n(p.x(), p.y(), p.z());
        const btScalar toward = -n.dot(d);
        entry.lines.push_back(
            Line{(n.dot(a) - p.w() + insideMargin) / toward, (n.dot(b) - p.w() + insideMargin) / toward});
    }
    return true;
}

void addUnique(std::vector<btScalar>& values) {
    std::sort(values.begin(), values.end());
    size_t kept = 0;
    for (size_t i = 0; i < values.size(); ++i)
        if (kept == 0 || values[i] - values[kept - 1] > sameParameter) values[kept++] = values[i];
    values.resize(kept);
}

}  // namespace

void ShadowSweepUnion::build(const btAlignedObjectArray<ShadowSweepCover::Piece>& pieces, const btVector3& direction,
                             btAlignedObjectArray<Side>& sides) {
    sides.resize(0);
    const btScalar length = direction.length();
    if (!(length > SIMD_EPSILON)) return;
    const btVector3 d = direction / length;
    btVector3 u1, u2;
    btPlaneSpace1(d, u1, u2);
    std::vector<SweptHull> hulls;
    hulls.reserve(size_t(pieces.size()));
    for (int i = 0; i < pieces.size(); ++i) hulls.push_back(sweep(pieces[i], d, u1, u2));

    std::vector<Entry> entries;
    std::vector<btScalar> breaks, inner;
    std::vector<Line> active;
    for (size_t h = 0; h < hulls.size(); ++h) {
        const SweptHull& hull = hulls[h];
        const int hullFirst = sides.size();
        for (const std::pair<int, int>& edge : hull.silhouette) {
            const btVector3& a = hull.points[size_t(edge.first)];
            const btVector3& b = hull.points[size_t(edge.second)];
            const btScalar a1 = a.dot(u1), b1 = b.dot(u1), a2 = a.dot(u2), b2 = b.dot(u2);
            entries.clear();
            for (size_t o = 0; o < hulls.size(); ++o) {
                const SweptHull& other = hulls[o];
                // Seen along the light, the edge must cross the other's outline.
                if (o == h || btMax(a1, b1) < other.min1 || btMin(a1, b1) > other.max1 ||
                    btMax(a2, b2) < other.min2 || btMin(a2, b2) > other.max2)
                    continue;
                entries.emplace_back();
                if (!enters(other, a, b, d, entries.back())) entries.pop_back();
            }
            if (entries.empty()) {
                sides.push_back(Side{a, b, SIMD_INFINITY, SIMD_INFINITY, SIMD_INFINITY, SIMD_INFINITY});
                continue;
            }
            // Where any entry starts, ends or changes its envelope line.
            breaks.assign({0, 1});
            for (const Entry& e : entries) {
                breaks.push_back(e.lo);
                breaks.push_back(e.hi);
                for (size_t i = 0; i < e.lines.size(); ++i)
                    for (size_t j = i + 1; j < e.lines.size(); ++j) {
                        btScalar s;
                        if (crossing(e.lines[i], e.lines[j], e.lo, e.hi, s)) breaks.push_back(s);
                    }
            }
            addUnique(breaks);
            const int first = sides.size();
            for (size_t k = 0; k + 1 < breaks.size(); ++k) {
                const btScalar s0 = breaks[k], s1 = breaks[k + 1];
                const btScalar mid = (s0 + s1) / 2;
                // Each entry over [s0, s1] is one line; the length kept is their lower envelope.
                active.clear();
                for (const Entry& e : entries)
                    if (e.lo <= mid && mid <= e.hi) active.push_back(Line{e.at(s0), e.at(s1)});
                if (active.empty()) {
                    sides.push_back(
                        Side{along(a, b, s0), along(a, b, s1), SIMD_INFINITY, SIMD_INFINITY, SIMD_INFINITY, SIMD_INFINITY});
                    continue;
                }
                // The same lines over [0, 1] of the interval.
                inner.assign({0, 1});
                for (size_t i = 0; i < active.size(); ++i)
                    for (size_t j = i + 1; j < active.size(); ++j) {
                        btScalar s;
                        if (crossing(active[i], active[j], 0, 1, s)) inner.push_back(s);
                    }
                addUnique(inner);
                auto envelope = [&](btScalar s) {
                    btScalar v = SIMD_INFINITY;
                    for (const Line& l : active) v = btMin(v, l.at(s));
                    return v;
                };
                // Edge parameters of the interval's pieces, the same on both sides of each meeting.
                for (btScalar& v : inner) v = v == 0 ? s0 : v == 1 ? s1 : s0 + v * (s1 - s0);
                for (size_t m = 0; m + 1 < inner.size(); ++m) {
                    const btScalar t0 = envelope(m == 0 ? 0 : (inner[m] - s0) / (s1 - s0));
                    const btScalar t1 = envelope(m + 2 == inner.size() ? 1 : (inner[m + 1] - s0) / (s1 - s0));
                    // Inside (within the margin) from the edge on: what is left is the margin's spur.
                    if (t0 <= spurLength && t1 <= spurLength) continue;
                    sides.push_back(Side{along(a, b, inner[m]), along(a, b, inner[m + 1]), btMax(t0, btScalar(0)),
                                         btMax(t1, btScalar(0)), SIMD_INFINITY, SIMD_INFINITY});
                }
            }
            // Pieces that meet and go on alike are one side: whole-sweep
            // ones, or ones whose length goes on along the same line.
            int kept = first;
            for (int i = first; i < sides.size(); ++i) {
                if (kept > first) {
                    Side& last = sides[kept - 1];
                    const Side& next = sides[i];
                    bool same = last.b == next.a && last.lengthB == next.lengthA;
                    if (same && last.lengthA != SIMD_INFINITY) {
                        const btScalar before = (last.b - last.a).length(), after = (next.b - next.a).length();
                        // The length at next's end were last's line continued.
                        const btScalar continued = last.lengthB + (last.lengthB - last.lengthA) * after / before;
                        same = before > 0 && btFabs(continued - next.lengthB) <=
                                                 btScalar(1e-5) * (btScalar(1) + btFabs(next.lengthB));
                    }
                    if (same) {
                        last.b = next.b;
                        last.lengthB = next.lengthB;
                        continue;
                    }
                }
                sides[kept++] = sides[i];
            }
            sides.resize(kept);
        }
        // Where two pieces meet at different lengths (along an edge or at a
        // silhouette corner), the longer one's edge gets a corner where the
        // shorter one's ends: no T-junction for the rasteriser to crack.
        for (int i = hullFirst; i < sides.size(); ++i)
            for (int j = hullFirst; j < sides.size(); ++j) {
                Side& left = sides[i];
                Side& right = sides[j];
                if (i == j || !(left.b == right.a)) continue;
                if (left.lengthB > right.lengthA)
                    left.jointB = right.lengthA;
                else if (right.lengthA > left.lengthB)
                    right.jointA = left.lengthB;
            }
    }
}

const btAlignedObjectArray<ShadowSweepUnion::Side>* ShadowSweepUnion::sidesFor(GL_ShapeDrawer& drawer,
                                                                               const btCollisionObject* object,
                                                                               const btCollisionShape* shape,
                                                                               const btVector3& sweep) {
    const btScalar length = sweep.length();
    if (!shape || !(length > SIMD_EPSILON)) return nullptr;
    const btVector3 direction = sweep / length;
    Result& result = results[object];
    if (result.shape == shape && result.direction == direction) return result.merged ? &result.sides : nullptr;
    ++made;
    result.shape = shape;
    result.direction = direction;
    result.merged = ShadowSweepCover::collectPieces(drawer, shape, pieces) && pieces.size() > 1;
    if (result.merged)
        build(pieces, direction, result.sides);
    else
        result.sides.resize(0);
    return result.merged ? &result.sides : nullptr;
}
