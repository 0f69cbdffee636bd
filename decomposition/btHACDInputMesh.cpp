/*
 * Copies Bullet vertex and index arrays into double points and long index triples, then moves,
 * scales, welds and filters them for HACD. Both readers clear the mesh first and hold a sub-part's
 * lock only while copying it; later steps work on the copy alone. Steps that renumber points
 * rebuild the triangles with them, so that indices keep matching. The decimating tolerance is
 * measured in scaled units, so transform() belongs before welding. weld() and weldDirect() differ
 * only in how they find neighbours and share finishWeld(), which turns cluster sums into the new
 * mesh.
 */
#include "decomposition/btHACDInputMesh.h"

#include <BulletCollision/CollisionShapes/btConcaveShape.h>
#include <BulletCollision/CollisionShapes/btStridingMeshInterface.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// Sorting lets take() work with a single forward cursor, whatever order the sub-parts were listed
// in.
btHACDSubPartSelection::btHACDSubPartSelection(std::vector<int> selection) : sorted(std::move(selection)) {
    std::sort(sorted.begin(), sorted.end());
}

// The cursor moves only on a match. With {3, 1, 1}, sorted to 1, 1, 3, sub-part 1 is taken, then
// the cursor rests on the second 1 and neither 2 nor 3 matches.
bool btHACDSubPartSelection::take(int subPart) {
    if (sorted.empty()) return true;
    if (cursor >= sorted.size() || sorted[cursor] != subPart) return false;
    ++cursor;
    return true;
}

namespace {

// Mesh data may sit at any address and stride: read it bytewise.
template <typename T>
T readUnaligned(const unsigned char* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

// Holds the read lock on one sub-part while the object lives, so an exception during copying still
// unlocks it. Copying is disabled because a second object would unlock the same sub-part again.
struct LockedSubPart {
    const btStridingMeshInterface& meshInterface;
    int subPart;
    const unsigned char* vertexBase = nullptr;
    int numVerts = 0;
    PHY_ScalarType vertexType = PHY_FLOAT;
    int vertexStride = 0;
    const unsigned char* indexBase = nullptr;
    int indexStride = 0;
    int numFaces = 0;
    PHY_ScalarType indexType = PHY_INTEGER;

    LockedSubPart(const btStridingMeshInterface& mi, int k) : meshInterface(mi), subPart(k) {
        mi.getLockedReadOnlyVertexIndexBase(&vertexBase, numVerts, vertexType, vertexStride, &indexBase, indexStride,
                                            numFaces, indexType, k);
        // A null base or a negative count becomes zero elements, so loops over this part do not
        // touch the pointer and reserve() gets no negative count turned into a huge size.
        if (!vertexBase || numVerts < 0) numVerts = 0;
        if (!indexBase || numFaces < 0) numFaces = 0;
    }
    ~LockedSubPart() { meshInterface.unLockReadOnlyVertexBase(subPart); }
    LockedSubPart(const LockedSubPart&) = delete;
    LockedSubPart& operator=(const LockedSubPart&) = delete;

    // The vertex count HACD can use: unknown vertex types give none.
    int usableVerts() const { return (vertexType == PHY_FLOAT || vertexType == PHY_DOUBLE) ? numVerts : 0; }
};

bool readVertex(const unsigned char* base, int index, int type, int stride, double out[3]) {
    // The offset is computed in ptrdiff_t because index * stride could overflow an int on a large
    // array.
    const unsigned char* at = base + static_cast<std::ptrdiff_t>(index) * stride;
    if (type == PHY_FLOAT) {
        for (int a = 0; a < 3; ++a) out[a] = readUnaligned<float>(at + a * sizeof(float));
        return true;
    }
    if (type == PHY_DOUBLE) {
        for (int a = 0; a < 3; ++a) out[a] = readUnaligned<double>(at + a * sizeof(double));
        return true;
    }
    return false;
}

bool isFinite(const btHACDInputMesh::Point& p) {
    return std::isfinite(p.X()) && std::isfinite(p.Y()) && std::isfinite(p.Z());
}

// A difference that is NaN or infinite fails the strict comparison, so a non-finite point matches
// nothing, not even an equal infinity.
bool withinTolerance(const btHACDInputMesh::Point& a, const btHACDInputMesh::Point& b, double t) {
    return std::fabs(a.X() - b.X()) < t && std::fabs(a.Y() - b.Y()) < t && std::fabs(a.Z() - b.Z()) < t;
}

}  // namespace

// The dropped count is reset too, so after a read it covers that read alone, summed over its
// sub-parts.
void btHACDInputMesh::clear() {
    points.clear();
    triangles.clear();
    droppedTriangles = 0;
}

void btHACDInputMesh::appendVertices(const unsigned char* base, int count, int type, int stride) {
    points.reserve(points.size() + count);
    double v[3];
    for (int i = 0; i < count; ++i) {
        if (!readVertex(base, i, type, stride, v)) return;
        points.push_back(Point(v[0], v[1], v[2]));
    }
}

// Indices are checked against vertexCount before offset is added; checked afterwards, a bad one
// could land on another sub-part's vertices. With offset 100 and vertexCount 4, index 3 becomes
// 103, while index 4 drops the whole triangle.
void btHACDInputMesh::appendTriangles(const unsigned char* base, int count, int type, int stride, std::size_t offset,
                                      std::size_t vertexCount) {
    if (type != PHY_INTEGER && type != PHY_SHORT) {
        droppedTriangles += count;
        return;
    }
    triangles.reserve(triangles.size() + count);
    for (int t = 0; t < count; ++t) {
        const unsigned char* at = base + static_cast<std::ptrdiff_t>(t) * stride;
        long index[3];
        for (int c = 0; c < 3; ++c) {
            // 32-bit indices are read signed, so values from 2^31 up turn negative and fail the
            // check below; 16-bit ones are read unsigned, so the range up to 65535 is usable.
            index[c] = type == PHY_INTEGER ? static_cast<long>(readUnaligned<std::int32_t>(at + c * 4))
                                           : static_cast<long>(readUnaligned<std::uint16_t>(at + c * 2));
        }
        bool valid = true;
        for (long i : index) valid = valid && i >= 0 && static_cast<std::size_t>(i) < vertexCount;
        if (!valid) {
            ++droppedTriangles;
            continue;
        }
        const long o = static_cast<long>(offset);
        triangles.push_back(Triangle(index[0] + o, index[1] + o, index[2] + o));
    }
}

// With an unknown vertex type no points are read, so points.size() is 0 and every triangle counts
// as dropped.
void btHACDInputMesh::readSubPart(const btStridingMeshInterface& meshInterface, int subPart) {
    clear();
    LockedSubPart part(meshInterface, subPart);
    appendVertices(part.vertexBase, part.usableVerts(), part.vertexType, part.vertexStride);
    appendTriangles(part.indexBase, part.numFaces, part.indexType, part.indexStride, 0, points.size());
}

void btHACDInputMesh::gatherSubParts(const btStridingMeshInterface& meshInterface, const std::vector<int>& selection) {
    clear();
    // A vertex array already copied, with its place in points. The base pointer outlives the lock
    // but is only compared, not read through.
    struct Gathered {
        const unsigned char* base;
        std::size_t start;
        std::size_t count;
    };
    std::vector<Gathered> gathered;
    btHACDSubPartSelection selected(selection);
    const int numSubParts = meshInterface.getNumSubParts();
    for (int k = 0; k < numSubParts; ++k) {
        if (!selected.take(k)) continue;
        LockedSubPart part(meshInterface, k);
        auto earlier = std::find_if(gathered.begin(), gathered.end(),
                                    [&](const Gathered& g) { return g.base == part.vertexBase; });
        Gathered source;
        if (earlier != gathered.end()) {
            source = *earlier;
        } else {
            source.base = part.vertexBase;
            source.start = points.size();
            appendVertices(part.vertexBase, part.usableVerts(), part.vertexType, part.vertexStride);
            source.count = points.size() - source.start;
            gathered.push_back(source);
        }
        // For a shared vertex array, start and count are those of the first copy, so indices are
        // checked against the vertices really present in points.
        appendTriangles(part.indexBase, part.numFaces, part.indexType, part.indexStride, source.start, source.count);
    }
}

void btHACDInputMesh::computeBounds(const btStridingMeshInterface& meshInterface, double center[3],
                                    double halfExtents[3]) {
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    bool any = false;
    const int numSubParts = meshInterface.getNumSubParts();
    for (int k = 0; k < numSubParts; ++k) {
        LockedSubPart part(meshInterface, k);
        double v[3];
        // usableVerts() is zero for the types readVertex() rejects, so v is filled on each pass
        // and the result needs no test.
        for (int i = 0; i < part.usableVerts(); ++i) {
            readVertex(part.vertexBase, i, part.vertexType, part.vertexStride, v);
            for (int a = 0; a < 3; ++a) {
                // The first vertex sets both corners; starting from the zeros would pull the
                // origin into the box. Vertices at x = 2 and x = 6 give centre 4 and half extent
                // 2, not 3 and 3.
                if (!any || v[a] < lo[a]) lo[a] = v[a];
                if (!any || v[a] > hi[a]) hi[a] = v[a];
            }
            any = true;
        }
    }
    for (int a = 0; a < 3; ++a) {
        center[a] = 0.5 * (lo[a] + hi[a]);
        halfExtents[a] = 0.5 * (hi[a] - lo[a]);
    }
}

// With factor 0.01, half extents 1, 2, 3 and scaling 1, -1, 2 the sum is 1 + 2 + 6 = 9 and the
// tolerance 0.09. A factor of zero gives zero, with which weld() merges nothing.
double btHACDInputMesh::weldingTolerance(bool decimate, float decimationFactor, const double halfExtents[3],
                                         const btVector3& meshScaling) {
    if (!decimate) return 1.0 / 8388608.0;  // 2^-23: float precision at 1
    // The extent that matters is the scaled one; a mirroring (negative)
    // scale factor must not turn the tolerance negative.
    double extent = 0;
    for (int a = 0; a < 3; ++a) extent += halfExtents[a] * std::fabs(static_cast<double>(meshScaling[a]));
    return decimationFactor * extent;
}

// Scaling comes last, so it applies to the translation too: x = 5 with centre 4, translation 1 and
// scale 2 ends at (5 - 4 + 1) * 2 = 4. Another order would place the mesh elsewhere.
void btHACDInputMesh::transform(bool centerMesh, const double center[3], const btVector3& translation,
                                const btVector3& scaling) {
    if (centerMesh) {
        const Point c(center[0], center[1], center[2]);
        for (Point& p : points) p -= c;
    }
    if (translation.x() != 0 || translation.y() != 0 || translation.z() != 0) {
        const Point t(translation.x(), translation.y(), translation.z());
        for (Point& p : points) p += t;
    }
    if (scaling.x() != 1 || scaling.y() != 1 || scaling.z() != 1) {
        for (Point& p : points) {
            p.X() *= scaling.x();
            p.Y() *= scaling.y();
            p.Z() *= scaling.z();
        }
    }
}

// A remap value of n means not yet taken, as cluster numbers stay below n. Points are compared
// with the seed, not the running mean, so a cluster cannot creep along a chain. With tolerance 1
// and x = 0, 1.5, 0.9, both 0 and 1.5 take 0.9: the means are 0.45 and 1.2, and the third point is
// remapped to the second cluster.
void btHACDInputMesh::weldDirect(double tolerance) {
    const std::size_t n = points.size();
    std::vector<std::size_t> remap(n, n), counts;
    std::vector<Point> sums;
    for (std::size_t s = 0; s < n; ++s) {
        if (remap[s] != n) continue;
        const std::size_t c = sums.size();
        remap[s] = c;
        sums.push_back(points[s]);
        counts.push_back(1);
        // remap[k] is not tested, so the last seed to reach a point decides its cluster. Starting
        // after s leaves earlier seeds alone, so each cluster keeps at least its own seed.
        for (std::size_t k = s + 1; k < n; ++k) {
            if (!withinTolerance(points[k], points[s], tolerance)) continue;
            remap[k] = c;
            sums[c] += points[k];
            ++counts[c];
        }
    }
    finishWeld(remap, sums, counts);
}

void btHACDInputMesh::weld(double tolerance) {
    const std::size_t n = points.size();
    std::vector<std::size_t> remap(n, n), counts;
    std::vector<Point> sums;
    if (!(tolerance > 0)) {
        // Nothing is strictly closer than a non-positive (or NaN) tolerance.
        for (std::size_t s = 0; s < n; ++s) remap[s] = s;
        sums = points;
        counts.assign(n, 1);
        finishWeld(remap, sums, counts);
        return;
    }

    // Cells twice the tolerance wide: two points within the tolerance then
    // lie in the same or adjacent cells even after the rounding of x / cell.
    // Cell coordinates are clamped to +-2^40, below which that rounding stays
    // far under a cell; clamped points share the border cell, which only
    // adds candidates. Non-finite points match nothing and are not entered.
    const double cell = 2 * tolerance;
    // With a tolerance of 2^-23 a cell is 2^-22 wide, so clamping starts at coordinates of 2^18 =
    // 262144.
    const double limit = 1099511627776.0;  // 2^40
    struct Key {
        std::int64_t v[3];
        bool operator==(const Key& o) const { return v[0] == o.v[0] && v[1] == o.v[1] && v[2] == o.v[2]; }
        bool operator<(const Key& o) const {
            if (v[0] != o.v[0]) return v[0] < o.v[0];
            if (v[1] != o.v[1]) return v[1] < o.v[1];
            return v[2] < o.v[2];
        }
        // The products wrap as unsigned numbers, for negative cells too. The table index uses only
        // low bits, so the shift folds higher bits into them.
        std::uint64_t hash() const {
            std::uint64_t h = static_cast<std::uint64_t>(v[0]) * 0x9E3779B97F4A7C15ull ^
                              static_cast<std::uint64_t>(v[1]) * 0xC2B2AE3D27D4EB4Full ^
                              static_cast<std::uint64_t>(v[2]) * 0x165667B19E3779F9ull;
            return h ^ (h >> 29);
        }
    };
    struct Entry {
        Key key;
        std::size_t index;
        // Ties are broken by index because the upper_bound below needs each run in ascending point
        // order.
        bool operator<(const Entry& o) const { return key == o.key ? index < o.index : key < o.key; }
    };
    auto cellOf = [&](double x) {
        const double q = std::floor(x / cell);
        // Clamping comes before the cast, since converting a double beyond the int64 range is
        // undefined.
        return static_cast<std::int64_t>(std::max(-limit, std::min(limit, q)));
    };
    std::vector<Entry> grid;
    grid.reserve(n);
    std::vector<Key> keyOf(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!isFinite(points[i])) continue;
        keyOf[i] = Key{{cellOf(points[i].X()), cellOf(points[i].Y()), cellOf(points[i].Z())}};
        grid.push_back(Entry{keyOf[i], i});
    }
    // Entries of one cell are consecutive and in point order; an open
    // addressing table finds a cell's run.
    std::sort(grid.begin(), grid.end());
    struct Slot {
        Key key;
        std::size_t begin = 0, end = 0;  // empty while begin == end
    };
    // A power of two lets a mask replace the modulo, and twice as many slots as entries leaves
    // free ones, without which probing for an absent key would not end. 100 entries give 256
    // slots.
    std::size_t capacity = 16;
    while (capacity < 2 * grid.size()) capacity *= 2;
    std::vector<Slot> table(capacity);
    const std::size_t mask = capacity - 1;
    for (std::size_t b = 0; b < grid.size();) {
        std::size_t e = b + 1;
        while (e < grid.size() && grid[e].key == grid[b].key) ++e;
        // Each cell is one run after sorting, so its key is inserted once and no equality test is
        // needed here.
        std::size_t slot = grid[b].key.hash() & mask;
        while (table[slot].begin != table[slot].end) slot = (slot + 1) & mask;
        table[slot] = Slot{grid[b].key, b, e};
        b = e;
    }
    auto findCell = [&](const Key& key) -> const Slot* {
        for (std::size_t slot = key.hash() & mask; table[slot].begin != table[slot].end; slot = (slot + 1) & mask)
            if (table[slot].key == key) return &table[slot];
        return nullptr;
    };

    std::vector<std::size_t> candidates;
    for (std::size_t s = 0; s < n; ++s) {
        if (remap[s] != n) continue;
        const std::size_t c = sums.size();
        remap[s] = c;
        sums.push_back(points[s]);
        counts.push_back(1);
        // A non-finite seed stays alone in its cluster with its coordinates unchanged, so
        // removeNonFinitePoints() can still find it after welding.
        if (!isFinite(points[s])) continue;

        candidates.clear();
        const Key& seed = keyOf[s];
        // The 27 keys differ from each other, so no point becomes a candidate twice and weighs
        // double in the mean.
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -1; dz <= 1; ++dz) {
                    const Slot* run = findCell(Key{{seed.v[0] + dx, seed.v[1] + dy, seed.v[2] + dz}});
                    if (!run) continue;
                    // Only points after the seed count.
                    auto it = std::upper_bound(grid.begin() + run->begin, grid.begin() + run->end, s,
                                               [](std::size_t i, const Entry& e) { return i < e.index; });
                    for (; it != grid.begin() + run->end; ++it)
                        if (withinTolerance(points[it->index], points[s], tolerance)) candidates.push_back(it->index);
                }
        // Summed in point order, as the plain scan does, for identical means.
        std::sort(candidates.begin(), candidates.end());
        for (std::size_t k : candidates) {
            remap[k] = c;
            sums[c] += points[k];
            ++counts[c];
        }
    }
    finishWeld(remap, sums, counts);
}

// remap.size() is the old point count, so triangles with an index outside it are dropped as well.
// With remap 0, 0, 1, 2 the triangle (0, 1, 2) becomes (0, 0, 1) and goes, while (1, 2, 3) becomes
// (0, 1, 2). Neither kind of drop is added to droppedTriangles.
void btHACDInputMesh::finishWeld(const std::vector<std::size_t>& remap, std::vector<Point>& sums,
                                 const std::vector<std::size_t>& counts) {
    for (std::size_t c = 0; c < sums.size(); ++c)
        if (counts[c] != 1) sums[c] /= static_cast<double>(counts[c]);
    std::vector<Triangle> kept;
    kept.reserve(triangles.size());
    const std::size_t n = remap.size();
    for (const Triangle& t : triangles) {
        if (t.X() < 0 || t.Y() < 0 || t.Z() < 0) continue;
        const std::size_t a = static_cast<std::size_t>(t.X()), b = static_cast<std::size_t>(t.Y()),
                          c = static_cast<std::size_t>(t.Z());
        if (a >= n || b >= n || c >= n) continue;
        const long ra = static_cast<long>(remap[a]), rb = static_cast<long>(remap[b]), rc = static_cast<long>(remap[c]);
        if (ra != rb && rb != rc && ra != rc) kept.push_back(Triangle(ra, rb, rc));
    }
    points.swap(sums);
    triangles.swap(kept);
}

// newIndex gives each kept point's new place, or -1. If point 1 of four is infinite it reads 0,
// -1, 1, 2: triangle (0, 2, 3) becomes (0, 1, 2), and one using point 1 goes. When all points are
// finite, the triangles are not touched.
int btHACDInputMesh::removeNonFinitePoints() {
    const std::size_t n = points.size();
    std::vector<long> newIndex(n, -1);
    std::vector<Point> kept;
    kept.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!isFinite(points[i])) continue;
        newIndex[i] = static_cast<long>(kept.size());
        kept.push_back(points[i]);
    }
    const int removed = static_cast<int>(n - kept.size());
    if (removed == 0) return 0;
    std::vector<Triangle> keptTriangles;
    keptTriangles.reserve(triangles.size());
    for (const Triangle& t : triangles) {
        const long i[3] = {t.X(), t.Y(), t.Z()};
        bool valid = true;
        for (long v : i) valid = valid && v >= 0 && static_cast<std::size_t>(v) < n && newIndex[v] >= 0;
        if (valid) keptTriangles.push_back(Triangle(newIndex[i[0]], newIndex[i[1]], newIndex[i[2]]));
    }
    points.swap(kept);
    triangles.swap(keptTriangles);
    return removed;
}
