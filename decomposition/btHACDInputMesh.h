#pragma once
// The triangle soup handed to HACD: points as double triples and triangles as
// vertex-index triples, in the layout HACD reads them. Filled from a Bullet
// mesh interface, then moved, scaled and welded before a decomposition run.
#include <LinearMath/btVector3.h>
#include <hacdVector.h>

#include <cstddef>
#include <vector>

class btStridingMeshInterface;

// Walks sub-part indices 0, 1, 2, ... and tells which ones a selection uses.
// An empty selection uses every sub-part. Otherwise a cursor walks the
// ascending selection: a sub-part is used when it equals the entry under the
// cursor, which then moves on; past the last entry nothing more is used, so a
// repeated (or negative) entry ends the selection.
class btHACDSubPartSelection {
public:
    explicit btHACDSubPartSelection(std::vector<int> selection);
    // Must be asked in ascending order of subPart.
    bool take(int subPart);

private:
    std::vector<int> sorted;
    std::size_t cursor = 0;
};

class btHACDInputMesh {
public:
    typedef HACD::Vec3<HACD::Real> Point;
    typedef HACD::Vec3<long> Triangle;

    std::vector<Point> points;
    std::vector<Triangle> triangles;
    // Triangles dropped while reading because an index lay outside the
    // vertex array it refers to (or the index type is unsupported).
    int droppedTriangles = 0;

    void clear();

    // Replaces the contents with sub-part `subPart` exactly as stored: every
    // vertex (float or double data, any stride) and every triangle (32- or
    // 16-bit indices).
    void readSubPart(const btStridingMeshInterface& meshInterface, int subPart);

    // Replaces the contents with the selected sub-parts in index order. A
    // sub-part whose vertex pointer was gathered before adds no points and
    // indexes the earlier copy; any other appends all its vertices.
    void gatherSubParts(const btStridingMeshInterface& meshInterface, const std::vector<int>& selection);

    // Box of every vertex of every sub-part, whatever any selection. Zero
    // centre and extents for an interface without vertices.
    static void computeBounds(const btStridingMeshInterface& meshInterface, double center[3], double halfExtents[3]);

    // Coarse tolerance factor * (hx*|sx| + hy*|sy| + hz*|sz|) with `decimate`,
    // else 2^-23 (coincident vertices only).
    static double weldingTolerance(bool decimate, float decimationFactor, const double halfExtents[3],
                                   const btVector3& meshScaling);

    // Optionally subtracts `center` (when centerMesh), then adds the
    // translation (when not zero), then scales per axis (when not one).
    void transform(bool centerMesh, const double center[3], const btVector3& translation, const btVector3& scaling);

    // Welds points closer than `tolerance` on every axis (strictly) into the
    // mean of their cluster and drops triangles that become degenerate.
    // Seeds are taken in point order; a point already taken by an earlier
    // seed is taken again by a later one it lies close to (the earlier
    // cluster keeps it in its mean). weld() finds neighbours through a grid
    // and gives exactly the result of weldDirect(), the plain quadratic scan.
    void weld(double tolerance);
    void weldDirect(double tolerance);

    // HACD cannot take NaN or infinite coordinates: removes such points and
    // every triangle that uses one. Returns the number of points removed.
    int removeNonFinitePoints();

private:
    void appendVertices(const unsigned char* base, int count, int type, int stride);
    void appendTriangles(const unsigned char* base, int count, int type, int stride, std::size_t offset,
                         std::size_t vertexCount);
    void finishWeld(const std::vector<std::size_t>& remap, std::vector<Point>& sums,
                    const std::vector<std::size_t>& counts);
};
