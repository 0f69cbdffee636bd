/*
 * Turns OFF text into one new sub-part of a mesh, and writes all sub-parts of a mesh back out as
 * one OFF file. On loading, run appends an empty sub-part, takes the counts from readHeader, then
 * sends each further line by its position to readVertex or readFace; faces reach the index array
 * through addTriangle. The line's fields, the line number and the sub-part's index are shared as
 * members of OffLoad. A failing step takes the new sub-part off again, so the mesh keeps its
 * earlier sub-parts only. On saving, indices are shifted from per-sub-part to file-wide numbering.
 */
#include "mesh/OffReader.h"

#include "mesh/ModelLoadSteps.h"
#include "mesh/ModelMessages.h"
#include "mesh/ModelTextLines.h"
#include "mesh/btTriangleMeshEx.h"

#include <cstdio>
#include <fstream>
#include <locale>
#include <string>
#include <vector>

namespace {

// The shortest lines that can hold a vertex ("\n") and a face ("3 0 1 2\n").
const long long minVertexLineBytes = 1;
const long long minFaceLineBytes = 8;

// State of a single load. The mesh is held by reference and must outlive the object.
class OffLoad {
public:
    OffLoad(btTriangleMeshEx& mesh, const char* path, bool zUpToYUp)
        : mesh(mesh), path(path ? path : ""), zUpToYUp(zUpToYUp) {}

    bool run(std::istream& in);

private:
    // A skipped line also gives next; fail abandons the whole load.
    enum class Step { next, fail };

    btTriangleMeshEx& mesh;
    std::string path;
    bool zUpToYUp;
    // Index of the sub-part being filled, which is also the sub-part count that fail goes back to.
    int part = 0;
    int lineNumber = 1;
    // Faces with a leading count of 2: they add no triangle and are only counted, for
    // finishSubPart.
    int twoIndexFaces = 0;
    // -1 equals no line number, so the first dropped triangle is always reported.
    int lastDroppedLine = -1;
    // Overwritten by every split; readIndex takes its numbers from here, so it must still hold the
    // current face line.
    std::vector<std::string> fields;

    // Valid only once run has set part: with the initial 0 it would remove every sub-part of the
    // mesh.
    bool fail() {
        mesh.meshSubParts.resize(part);
        return false;
    }
    bool readHeader(std::istream& in, long long& vertexCount, long long& faceCount);
    void readVertex(const std::string& line);
    Step readFace(const std::string& line);
    Step readIndex(size_t field, const std::string& line, int& index);
    void addTriangle(int a, int b, int c, const std::string& line);
};

bool OffLoad::readHeader(std::istream& in, long long& vertexCount, long long& faceCount) {
    std::string line;
    if (!ModelText::readLine(in, line)) {
        ModelMessages::print(".off parsing error. \"%s\" is empty.\n", path.c_str());
        return false;
    }
    // Only the first three characters count, in either case, so "OFF" and "off" both match.
    if (ModelText::toLower(line).compare(0, 3, "off") != 0) {
        ModelMessages::print(".off parsing error. \"%s\": Format tag not present.\n", path.c_str());
        return false;
    }
    if (!ModelText::readLine(in, line)) {
        ModelMessages::print(".off parsing error. \"%s\" is empty.\n", path.c_str());
        return false;
    }
    ModelText::splitFields(ModelText::toLower(line), fields);
    int v = 0, f = 0;
    // Two integers are enough; a third field, the edge count, is not looked at.
    if (fields.size() < 2 || !ModelText::parseInt(fields[0], v) || !ModelText::parseInt(fields[1], f)) {
        ModelMessages::print(".off parsing error. \"%s\": I Can't read the number of vertices/triangles.\n", path.c_str());
        return false;
    }
    vertexCount = v;
    faceCount = f;
    return true;
}

bool OffLoad::run(std::istream& in) {
    // Taken before the push, so it is the index of the sub-part added next.
    part = mesh.meshSubParts.size();
    mesh.meshSubParts.push_back(btMeshSubPart());
    // Anything thrown while reading, such as a failed allocation, ends in fail and leaves no
    // half-filled sub-part behind.
    try {
        long long vertexCount = 0, faceCount = 0;
        if (!readHeader(in, vertexCount, faceCount)) return fail();

        // The header may announce far more than the file holds: reserve no
        // more than its remaining bytes can describe.
        const long long remaining = ModelText::remainingBytes(in);
        // With 800 bytes left, a header announcing a million of each gets room for 800 vertices
        // and 100 faces.
        long long vertexRoom = vertexCount < remaining / minVertexLineBytes ? vertexCount : remaining / minVertexLineBytes;
        long long faceRoom = faceCount < remaining / minFaceLineBytes ? faceCount : remaining / minFaceLineBytes;
        if (vertexRoom > 0) mesh.meshSubParts[part].verts.reserve(static_cast<int>(vertexRoom));
        // Three indices per face is an estimate: a polygon with m corners needs 3 * (m - 2), and
        // the array grows if required.
        if (faceRoom > 0) mesh.meshSubParts[part].inds.reserve(static_cast<int>(3 * faceRoom));

        std::string line;
        long long k = 0;
        while (ModelText::readLine(in, line)) {
            ++k;
            ++lineNumber;
            if (k <= vertexCount) {
                readVertex(line);
            } else if (readFace(line) == Step::fail) {
                return fail();
            }
        }
    } catch (...) {
        ModelMessages::print(".off parsing error: can't load file %s Exception thrown\n\n", path.c_str());
        return fail();
    }

    ModelLoad::finishSubPart(mesh, part, twoIndexFaces);
    return true;
}

// Adds exactly one vertex per line, whatever its fields, so vertex numbers stay in step with line
// positions.
void OffLoad::readVertex(const std::string& line) {
    ModelText::splitFields(line, fields);
    mesh.meshSubParts[part].verts.push_back(ModelLoad::vertexOf(fields, zUpToYUp));
}

// The caller must have checked that the field exists. A negative index fails the load here, while
// one that is too large only costs its triangle in addTriangle.
OffLoad::Step OffLoad::readIndex(size_t field, const std::string& line, int& index) {
    if (!ModelText::parseInt(fields[field], index)) {
        ModelMessages::print(".off parsing error. %s exception thrown while parsing line:\n\n%s\n\n", path.c_str(), line.c_str());
        return Step::fail;
    }
    if (index < 0) {
        ModelMessages::print(".off parsing error. %s has a face with a negative index:\n\n%s\n\n", path.c_str(), line.c_str());
        return Step::fail;
    }
    return Step::next;
}

// Consumers index the vertex array without checking, so a triangle reaching
// beyond it is dropped. Every vertex line precedes the faces, so the count is
// final here.
void OffLoad::addTriangle(int a, int b, int c, const std::string& line) {
    btMeshSubPart& sub = mesh.meshSubParts[part];
    const int count = sub.verts.size();
    // First corner out of range, or -1 if all fit: with 4 vertices, (0, 5, 9) gives 5. The -1 is
    // unambiguous because readIndex has refused negative indices.
    const int bad = a >= count ? a : (b >= count ? b : (c >= count ? c : -1));
    if (bad >= 0) {
        // A fan can lose several triangles from one line; the line is reported once.
        if (lastDroppedLine != lineNumber)
            ModelMessages::print("Line %1d: \"%s\" :triangle dropped from %s, vertex index %d out of range (%d vertices)\n",
                   lineNumber, line.c_str(), path.c_str(), bad, count);
        lastDroppedLine = lineNumber;
        return;
    }
    sub.inds.push_back(a);
    sub.inds.push_back(b);
    sub.inds.push_back(c);
}

OffLoad::Step OffLoad::readFace(const std::string& line) {
    ModelText::splitFields(ModelText::trimSpaces(line), fields);
    // Kept as long long so that the later comparison with m + 1 cannot overflow, even for the
    // largest int m.
    const long long count = static_cast<long long>(fields.size());
    int m = 0;
    if (count < 2) {
        ModelMessages::print("Line %1d: \"%s\" :skipped\n", lineNumber, line.c_str());
        return Step::next;
    }
    if (!ModelText::parseInt(fields[0], m)) {
        ModelMessages::print(".off parsing error. %s exception thrown while parsing line:\n\n%s\n\n", path.c_str(), line.c_str());
        return Step::fail;
    }

    // Extra fields after a triangle's indices are ignored. A leading 4 with only three indices, as
    // in "4 0 1 2", is read as the triangle (0, 1, 2).
    if ((m == 3 && count >= 4) || (m == 4 && count == 4)) {
        int a = 0, b = 0, c = 0;
        if (readIndex(1, line, a) == Step::fail || readIndex(2, line, b) == Step::fail ||
            readIndex(3, line, c) == Step::fail)
            return Step::fail;
        addTriangle(a, b, c, line);
    } else if (m < 4) {
        if (m == 2)
            ++twoIndexFaces;
        else
            ModelMessages::print("Line %1d: \"%s\" :skipped\n", lineNumber, line.c_str());
    } else if (count >= static_cast<long long>(m) + 1) {
        // Fan around the first corner: (a, b, c), (c, d, a), (d, e, a), ...
        int a = 0, previous = 0, corner = 0;
        // "5 0 1 2 3 4" starts with a = 0 and previous = 1, then gives (0, 1, 2), (2, 3, 0) and
        // (3, 4, 0), all with the polygon's winding.
        if (readIndex(1, line, a) == Step::fail || readIndex(2, line, previous) == Step::fail) return Step::fail;
        for (int j = 3; j <= m; ++j) {
            if (readIndex(static_cast<size_t>(j), line, corner) == Step::fail) return Step::fail;
            if (j == 3)
                addTriangle(a, previous, corner, line);
            else
                addTriangle(previous, corner, a, line);
            previous = corner;
        }
    } else {
        ModelMessages::print("Line %1d: \"%s\" :skipped\n", lineNumber, line.c_str());
    }
    return Step::next;
}

}  // namespace

bool loadOffFromStream(btTriangleMeshEx& mesh, std::istream& in, const char* offPath, bool zUpToYUp) {
    OffLoad load(mesh, offPath, zUpToYUp);
    return load.run(in);
}

bool btTriangleMeshEx::loadOff(const char* path, bool zUpToYUp) {
    return ModelLoad::loadFile(*this, path, zUpToYUp, loadOffFromStream);
}

// Returns false for a null path, a file that cannot be opened or a failed write. An existing file
// is emptied on opening, before anything is written.
bool btTriangleMeshEx::saveOff(const char* path) const {
    if (!path) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    // Keeps the decimal point a '.' and numbers free of digit grouping, whatever the global locale
    // is.
    out.imbue(std::locale::classic());

    const int n = meshSubParts.size();
    std::vector<int> start(n, 0);
    int totalVerts = 0, totalInds = 0;
    for (int i = 0; i < n; ++i) {
        // File-wide number of the sub-part's first vertex: sub-parts of 8 and 5 vertices start at
        // 0 and 8.
        start[i] = totalVerts;
        totalVerts += meshSubParts[i].verts.size();
        totalInds += meshSubParts[i].inds.size();
    }
    out << "OFF\n" << totalVerts << ' ' << totalInds / 3 << " 0\n";
    for (int i = 0; i < n; ++i) {
        const btAlignedObjectArray<btVector3>& verts = meshSubParts[i].verts;
        for (int v = 0; v < verts.size(); ++v) out << verts[v].x() << ' ' << verts[v].y() << ' ' << verts[v].z() << '\n';
    }
    for (int i = 0; i < n; ++i) {
        const btMeshSubPart& sub = meshSubParts[i];
        const int ref = sub.vertsSubmesh;
        int base = start[i];
        // Picks the vertices that the indices refer to: those of the sub-part named by
        // vertsSubmesh if it has some, else its own, else those of the nearest earlier sub-part
        // that has some. After sub-parts of 8 and 5 vertices, one with none and no valid reference
        // gets base 8, so its index 2 is written as 10.
        if (ref >= 0 && ref < n && meshSubParts[ref].verts.size() > 0) {
            base = start[ref];
        } else if (sub.verts.size() == 0) {
            base = 0;
            for (int k = i - 1; k >= 0; --k)
                if (meshSubParts[k].verts.size() > 0) {
                    base = start[k];
                    break;
                }
        }
        for (int t = 0; t + 2 < sub.inds.size(); t += 3) {
            out << "3";
            for (int i = 0; i < 3; ++i) out << ' ' << static_cast<long long>(sub.inds[t + i]) + base;
            out << '\n';
        }
    }
    // Closing flushes the buffer, so a write that fails only now, as on a full disk, still shows
    // in the result.
    out.close();
    return !out.fail();
}
