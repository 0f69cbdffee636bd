/*
 * Turns convex shapes and ready-made unions of sweeps into shadow volume sides gathered in one
 * world-space vertex array, which GL then gets in a single draw call. A shape enters through add,
 * which refuses concave parts and hands each kept convex piece to addPiece; union sides enter
 * through addSides, which breaks them into quads itself. Both paths end in addSide or
 * addSharedSide, where the clip planes are tested and the side is counted. The clip planes and the
 * corner tolerance act while sides are added, so they must be set beforehand.
 */
#include "render/ShadowVolumeBatch.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexShape.h>
#include <BulletCollision/CollisionShapes/btUniformScalingShape.h>
#include <GL/gl.h>

#include <algorithm>

#include "render/GL_ShapeDrawer.h"
#include "render/ShadowShapeWalk.h"

namespace {

// Whether test holds for a leaf shape of shape, through compounds and scaling wrappers.
template <typename Test>
bool anyPart(const btCollisionShape* shape, bool scaled, Test test) {
    // A null shape has no parts, and neither has an empty compound below, so both answer false.
    if (!shape) return false;
    const int code = shape->getShapeType();
    if (code == UNIFORM_SCALING_SHAPE_PROXYTYPE)
        return anyPart(static_cast<const btUniformScalingShape*>(shape)->getChildShape(), true, test);
    // Children inherit scaled from above, so a leaf counts as scaled when a scaling wrapper sits
    // at any depth over it.
    if (code == COMPOUND_SHAPE_PROXYTYPE) {
        const btCompoundShape* compound = static_cast<const btCompoundShape*>(shape);
        for (int i = 0; i < compound->getNumChildShapes(); ++i)
            if (anyPart(compound->getChildShape(i), scaled, test)) return true;
        return false;
    }
    return test(code, scaled);
}

}  // namespace

bool ShadowVolumeBatch::hasConcavePart(const btCollisionShape* shape) {
    // Both bounds are markers rather than shapes, hence the strict comparisons.
    return anyPart(shape, false,
                   [](int code, bool) { return code > CONCAVE_SHAPES_START_HERE && code < CONCAVE_SHAPES_END_HERE; });
}

bool ShadowVolumeBatch::hasScaledPart(const btCollisionShape* shape) {
    return anyPart(shape, false, [](int, bool scaled) { return scaled; });
}

bool ShadowVolumeBatch::add(GL_ShapeDrawer& drawer, const btTransform& frame, const btCollisionShape* shape,
                            const btVector3& extrusion, const btAlignedObjectArray<char>* skip,
                            btScalar cutLevel) {
    // Tested before the walk, so that a refusal leaves the batch untouched rather than half
    // filled.
    if (hasConcavePart(shape)) return false;
    int piece = 0;
    auto convex = [&](const btTransform& pieceFrame, const btConvexShape* pieceShape, const btVector3& pieceExtrusion) {
        // The number advances for skipped pieces too, which keeps later ones in step with skip.
        // Pieces beyond the end of skip are kept.
        const int index = piece++;
        if (skip && index < skip->size() && (*skip)[index]) return;
        addPiece(drawer, pieceFrame, pieceShape, pieceExtrusion, cutLevel);
    };
    // Never has work to do here, since shapes with concave parts were refused above.
    auto concave = [](const btTransform&, const btCollisionShape*, const btVector3&) {};
    forEachShadowPiece(shape, frame, extrusion, convex, concave);
    return true;
}

void ShadowVolumeBatch::addPiece(GL_ShapeDrawer& drawer, const btTransform& frame, const btConvexShape* shape,
                                 const btVector3& extrusion, btScalar cutLevel) {
    const ShapeHullCache& cache = *drawer.getShapeCache(shape);
    const btVector3 sweep = frame.getBasis() * extrusion;  // world
    // Only a downward sweep can fall to the level. This also makes fall positive wherever swept
    // divides by it.
    const bool cut = cutLevel > -SIMD_INFINITY && sweep.y() < 0;
    const btScalar fall = -sweep.y();
    // Each silhouette point swept by the whole extrusion, or as far as it falls to the cut level.
    auto swept = [&](const btVector3& p) {
        // The share of the sweep is clamped to 0..1. With a point at height 3, cutLevel 1 and fall
        // 4 it is (3 - 1) / 4 = 0.5, ending at height 1; a point already below the level stays
        // where it is.
        return cut ? p + sweep * btMax(btScalar(0), btMin(btScalar(1), (p.y() - cutLevel) / fall)) : p + sweep;
    };
    // The separate layouts repeat corners for each side, so they need no vertex numbers, and the
    // corner tolerance has no effect on them.
    if (layout != sharedTriangles) {
        forEachSilhouetteQuad(cache, extrusion, [&](const btVector3& a, const btVector3& b, const btVector3&,
                                                    const btVector3&) {
            const btVector3 worldA = frame * a, worldB = frame * b;
            addSide(worldA, worldB, swept(worldB), swept(worldA));
        });
        return;
    }
    const int count = cache.hull.numVertices();
    if (count <= 0) return;
    const btVector3* hullVertices = cache.hull.getVertexPointer();
    topOf.resize(count);
    sweptOf.resize(count);
    // Vertex numbers hold for this piece alone, so both tables are reset; corners are then pushed
    // on first use, and hull vertices off the silhouette take no room.
    for (int v = 0; v < count; ++v) topOf[v] = sweptOf[v] = -1;
    auto top = [&](int v) {
        if (topOf[v] < 0) topOf[v] = push(frame * hullVertices[v]);
        return topOf[v];
    };
    auto bottom = [&](int v) {
        // Sweeps the stored top corner, which pushes it first if it is not there yet, so the call
        // order of top and bottom does not matter.
        if (sweptOf[v] < 0) sweptOf[v] = push(swept(vertex(top(v))));
        return sweptOf[v];
    };
    const btScalar tolerance = cornerTolerance * shape->getMargin();
    // With no tolerance or no margin there is nothing to merge, and each silhouette edge becomes a
    // side directly.
    if (!(tolerance > 0)) {
        forEachSilhouetteEdge(cache, extrusion,
                              [&](int a, int b) { addSharedSide(top(a), top(b), bottom(b), bottom(a)); });
        return;
    }
    // Chain the edges; a corner where more than one starts or ends keeps every side.
    nextOf.resize(count);
    incoming.resize(count);
    for (int v = 0; v < count; ++v) nextOf[v] = incoming[v] = -1;
    bool chained = true;
    forEachSilhouetteEdge(cache, extrusion, [&](int a, int b) {
        // The walk below relies on at most one edge leaving and one entering each corner: only
        // then must a walk either end or come back to its own start. Otherwise it could circle in
        // a loop that misses start and never stop.
        if (nextOf[a] >= 0 || incoming[b] >= 0) chained = false;
        nextOf[a] = b;
        incoming[b] = a;
    });
    if (!chained) {
        forEachSilhouetteEdge(cache, extrusion,
                              [&](int a, int b) { addSharedSide(top(a), top(b), bottom(b), bottom(a)); });
        return;
    }
    // Walk each chain from its start (a corner nothing ends at, else any
    // corner of a loop), keeping a corner only where the outline past it
    // strays from the straight line by tolerance or more.
    for (int pass = 0; pass < 2; ++pass)
        for (int start = 0; start < count; ++start) {
            // The first pass takes open chains from their true start; what is left for the second
            // is closed loops, where any corner will do. Starting an open chain midway would split
            // it in two.
            if (nextOf[start] < 0 || (pass == 0 && incoming[start] >= 0)) continue;
            // The corners of this chain, in order (a loop ends on its start).
            chain.resize(0);
            int v = start;
            do {
                chain.push_back(v);
                v = nextOf[v];
            } while (v >= 0 && v != start);
            // Repeating the start closes the loop, so its last edge is handled like the others.
            if (v == start) chain.push_back(start);
            // Any walked entry becomes negative, -1 for corner 0 and -6 for corner 5, so the test
            // on nextOf[start] passes over these corners from now on.
            for (int i = 0; i + 1 < chain.size(); ++i) nextOf[chain[i]] = -1 - chain[i + 1];  // walked
            int from = 0;
            while (from + 1 < chain.size()) {
                int to = from + 1;
                // Stretches the side one corner at a time, and tests all skipped corners again at
                // each step, because the line turns as its end moves.
                while (to + 1 < chain.size()) {
                    bool straight = true;
                    const btVector3 &p = hullVertices[chain[from]], &q = hullVertices[chain[to + 1]];
                    const btVector3 d = q - p;
                    const btScalar length2 = d.length2();
                    for (int k = from + 1; k <= to && straight; ++k) {
                        const btVector3 r = hullVertices[chain[k]] - p;
                        // Squared distance of the corner from the line through p and q. With d =
                        // (4, 0, 0) and r = (1, 0.1, 0) the cross product squared is 0.16, and
                        // 0.16 / 16 = 0.01, a distance of 0.1. When a loop has come round to its
                        // start, d is zero and the distance to p is used.
                        const btScalar off2 = length2 > 0 ? r.cross(d).length2() / length2 : r.length2();
                        straight = off2 < tolerance * tolerance;
                    }
                    if (!straight) break;
                    ++to;
                }
                const int a = chain[from], b = chain[to];
                // Equal ends mean that a whole loop shrank to its start corner, which leaves no
                // side to draw.
                if (a != b) addSharedSide(top(a), top(b), bottom(b), bottom(a));
                from = to;
            }
        }
}

void ShadowVolumeBatch::addSides(const btTransform& frame, const btAlignedObjectArray<ShadowSweepUnion::Side>& sides,
                                 const btVector3& extrusion, btScalar cutLevel) {
    const btScalar length = extrusion.length();
    // The length is a divisor below, so a vanishing extrusion adds nothing.
    if (!(length > SIMD_EPSILON)) return;
    const btVector3 sweep = frame.getBasis() * extrusion;  // world
    const bool cut = cutLevel > -SIMD_INFINITY && sweep.y() < 0;
    const btScalar fall = -sweep.y();
    for (int i = 0; i < sides.size(); ++i) {
        const ShadowSweepUnion::Side& side = sides[i];
        const btVector3 a = frame * side.a, b = frame * side.b;
        // Along the side (u from a to b) each point is swept by the least of
        // its length, the whole sweep and the fall to the cut level, in
        // units of the sweep: lines over u, so the sides break where two cross.
        struct Line {
            btScalar at0, at1;
            // Returns the end values exactly, as interpolation at u = 1 may round away from at1.
            btScalar at(btScalar u) const { return u == 0 ? at0 : u == 1 ? at1 : at0 + u * (at1 - at0); }
        };
        Line lines[3];
        int count = 0;
        lines[count++] = Line{1, 1};
        // Testing lengthA is enough, as an endless side is infinite at both ends.
        if (side.lengthA < SIMD_INFINITY) lines[count++] = Line{side.lengthA / length, side.lengthB / length};
        // Must stay the last line added: jointAt finds the cut at lines[count - 1].
        if (cut) lines[count++] = Line{(a.y() - cutLevel) / fall, (b.y() - cutLevel) / fall};
        btScalar breaks[8] = {0, 1};
        int breakCount = 2;
        for (int p = 0; p < count; ++p)
            for (int q = p; q < count; ++q) {
                // Against each other, and each against 0.
                const btScalar d0 = q == p ? lines[p].at0 : lines[p].at0 - lines[q].at0;
                const btScalar d1 = q == p ? lines[p].at1 : lines[p].at1 - lines[q].at1;
                // A strict sign change puts the crossing between the ends and keeps the divisor
                // from being zero. With a sweep of 4 and lengths 2 and 8, the line runs from 0.5
                // to 2 and meets the whole sweep at u = 0.5 / (0.5 + 1) = 1/3.
                if (d0 * d1 < 0) breaks[breakCount++] = d0 / (d0 - d1);
            }
        // At most eight: insertion-sorted in place.
        for (int i = 1; i < breakCount; ++i) {
            const btScalar value = breaks[i];
            int j = i;
            for (; j > 0 && breaks[j - 1] > value; --j) breaks[j] = breaks[j - 1];
            breaks[j] = value;
        }
        auto swept = [&](btScalar u) {
            btScalar t = 1;
            for (int p = 0; p < count; ++p) t = btMin(t, lines[p].at(u));
            return btMax(t, btScalar(0));
        };
        // A joint's swept corner, as the neighbouring piece sweeps the same point.
        auto jointAt = [&](btScalar joint, const btVector3& p, btScalar u) {
            btScalar t = btMin(btScalar(1), joint / length);
            if (cut) t = btMin(t, lines[count - 1].at(u));
            return p + sweep * btMax(t, btScalar(0));
        };
        for (int k = 0; k + 1 < breakCount; ++k) {
            const btScalar u0 = breaks[k], u1 = breaks[k + 1];
            // Crossings that coincide leave an empty stretch between them.
            if (!(u1 > u0)) continue;
            const btScalar t0 = swept(u0), t1 = swept(u1);
            // Nothing is swept at either end, so the stretch has no area. With only one end at
            // zero it is kept, as a triangle.
            if (t0 <= 0 && t1 <= 0) continue;
            // The ends are taken as a and b themselves, without interpolation, so neighbouring
            // pieces meet in the same points.
            const btVector3 p0 = u0 == 0 ? a : a.lerp(b, u0), p1 = u1 == 1 ? b : a.lerp(b, u1);
            const btVector3 q0 = p0 + sweep * t0, q1 = p1 + sweep * t1;
            // Corners on the ends' edges where a neighbour's end meets them, fanned in the same winding.
            const bool left = u0 == 0 && side.jointA < SIMD_INFINITY && side.jointA / length < t0;
            const bool right = u1 == 1 && side.jointB < SIMD_INFINITY && side.jointB / length < t1;
            const btVector3 j0 = left ? jointAt(side.jointA, p0, 0) : p0;
            const btVector3 j1 = right ? jointAt(side.jointB, p1, 1) : p1;
            if (left && right) {
                addSide(p0, p1, j1, q1);
                addSide(p0, q1, q0, j0);
            } else if (right) {
                // Repeating p0 makes the quad's second triangle empty, so the five-cornered
                // outline p0, p1, j1, q1, q0 is drawn as three triangles.
                addSide(p0, p1, j1, p0);
                addSide(p0, j1, q1, q0);
            } else if (left) {
                addSide(p1, q1, q0, j0);
                addSide(p1, j0, p0, p1);
            } else {
                addSide(p0, p1, q1, q0);
            }
        }
    }
}

void ShadowVolumeBatch::setClipMatrix(const float* m) {
    // The planes are worked out here once, so m is not needed after the call.
    clips = m != nullptr;
    if (!clips) return;
    // Row r of m: (m[r], m[4 + r], m[8 + r], m[12 + r]). Inside: -w <= x, y, z <= w.
    auto row = [m](int r, btVector3& normal, btScalar& offset) {
        normal.setValue(m[r], m[4 + r], m[8 + r]);
        offset = m[12 + r];
    };
    btVector3 w;
    btScalar w3;
    row(3, w, w3);
    for (int r = 0; r < 3; ++r) {
        btVector3 n;
        btScalar o;
        row(r, n, o);
        // Each row gives two planes, positive inside: w + n for -w <= x and w - n for x <= w, and
        // likewise for y and z.
        clipNormals[2 * r] = w + n;
        clipOffsets[2 * r] = w3 + o;
        clipNormals[2 * r + 1] = w - n;
        clipOffsets[2 * r + 1] = w3 - o;
    }
}

bool ShadowVolumeBatch::outsideClipVolume(const btVector3& a, const btVector3& b, const btVector3& c,
                                          const btVector3& d) const {
    if (!clips) return false;
    const btVector3* corners[4] = {&a, &b, &c, &d};
    // All four corners must be outside the same plane. A side whose corners lie outside different
    // planes may still cross the volume, so it is kept.
    for (int p = 0; p < 6; ++p) {
        bool outside = true;
        for (const btVector3* corner : corners) {
            // Outside by more than rounding: GL's transform of the corner
            // may differ from this one in the last bits.
            const btScalar distance = clipNormals[p].dot(*corner) + clipOffsets[p];
            // The slack grows with the terms that were added: for -10 + 9.9995 the distance is
            // -0.0005 but the slack about 0.002, so the corner still counts as inside.
            const btScalar slack = btScalar(1e-4) * (btFabs(clipNormals[p].dot(*corner)) + btFabs(clipOffsets[p]));
            if (!(distance < -slack)) {
                outside = false;
                break;
            }
        }
        if (outside) return true;
    }
    return false;
}

void ShadowVolumeBatch::addSide(const btVector3& a, const btVector3& b, const btVector3& c, const btVector3& d) {
    // Tested before any push, so a side left out here adds no vertices.
    if (outsideClipVolume(a, b, c, d)) {
        ++clipped;
        return;
    }
    if (layout == sharedTriangles) {
        // Four fresh vertices, shared with no other side. addSharedSide does the counting, which
        // is why sides is not raised before this return.
        const int ia = push(a), ib = push(b), ic = push(c), id = push(d);
        addSharedSide(ia, ib, ic, id);
        return;
    }
    ++sides;
    if (layout == separateQuads) {
        push(a);
        push(b);
        push(c);
        push(d);
        return;
    }
    // Two triangles of the quad's winding.
    push(a);
    push(b);
    push(c);
    push(a);
    push(c);
    push(d);
}

void ShadowVolumeBatch::addSharedSide(int a, int b, int c, int d) {
    // The corners are already in the vertex array and stay there when the side is left out, since
    // other sides of the piece may use them.
    if (clips && outsideClipVolume(vertex(a), vertex(b), vertex(c), vertex(d))) {
        ++clipped;
        return;
    }
    ++sides;
    // Splits the quad along a-c, the same order addSide pushes for separate triangles; corner
    // depends on it.
    const unsigned int corners[6] = {unsigned(a), unsigned(b), unsigned(c), unsigned(a), unsigned(c), unsigned(d)};
    for (unsigned int i : corners) indices.push_back(i);
}

btVector3 ShadowVolumeBatch::corner(int q, int k) const {
    switch (layout) {
        case separateQuads:
            return vertex(4 * q + k);
        case separateTriangles:
            // Six entries per side in the order a, b, c, a, c, d: the first three match k, and d
            // is the sixth. Corner 3 of side 2 is entry 17.
            return vertex(6 * q + (k == 3 ? 5 : k));
        case sharedTriangles:
        default:
            return vertex(int(indices[6 * q + (k == 3 ? 5 : k)]));
    }
}

void ShadowVolumeBatch::draw() const {
    // Also guards the address of element 0 below, which an empty array does not have.
    if (sides == 0) return;
    glEnableClientState(GL_VERTEX_ARRAY);
    // Passes an address in client memory, so no buffer may be bound to GL_ARRAY_BUFFER, or GL
    // would take it as an offset.
    glVertexPointer(3, GL_FLOAT, 0, &vertices[0]);
    if (layout == sharedTriangles)
        glDrawElements(GL_TRIANGLES, indices.size(), GL_UNSIGNED_INT, &indices[0]);
    else
        glDrawArrays(layout == separateQuads ? GL_QUADS : GL_TRIANGLES, 0, vertices.size() / 3);
    glDisableClientState(GL_VERTEX_ARRAY);
}
