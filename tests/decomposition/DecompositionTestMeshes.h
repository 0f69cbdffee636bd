/*
 * Builds small triangle meshes in memory and lays them out as the raw vertex and index bytes that
 * Bullet reads through a mesh interface; small helpers capture and search printed text. A test
 * makes a Mesh, hands it to MeshInterface, which copies it into a part, and calls get() once the
 * last part is in. The view it gets points into bytes owned by the parts, so the MeshInterface has
 * to outlive every use of that view.
 */
#pragma once
// Small closed meshes and a Bullet mesh interface over them for the
// decomposition tests. Meshes stay tiny: HACD time grows fast with triangles.
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace decomposition_test {

// Entries of tris index verts. Nothing checks them here, so a test can store a stray index or a
// NaN coordinate on purpose.
struct Mesh {
    std::vector<std::array<double, 3>> verts;
    std::vector<std::array<int, 3>> tris;
};

// An axis-aligned box of 8 vertices and 12 outward triangles.
inline Mesh boxMesh(double hx, double hy, double hz, double cx = 0, double cy = 0, double cz = 0) {
    Mesh m;
    // Bit 0 of the index picks the x side, bit 1 the y side, bit 2 the z side: vertex 5 (binary
    // 101) is +x, -y, +z. The quads below depend on this numbering. The sizes are half extents, so
    // boxMesh(1, 1, 1) is 2 wide.
    for (int i = 0; i < 8; ++i)
        m.verts.push_back({cx + ((i & 1) ? hx : -hx), cy + ((i & 2) ? hy : -hy), cz + ((i & 4) ? hz : -hz)});
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
        m.tris.push_back({q[0], q[1], q[2]});
        m.tris.push_back({q[0], q[2], q[3]});
    }
    return m;
}

// The tetrahedron (0,0,0), (1,0,0), (0,1,0), (0,0,1), faces outward.
inline Mesh tetrahedronMesh() {
    Mesh m;
    m.verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    m.tris = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    return m;
}

// The closed surface of a union of unit cubes at integer cells, every
// exposed unit face split into two outward triangles on a shared lattice.
inline Mesh voxelMesh(const std::vector<std::array<int, 3>>& cells) {
    Mesh m;
    // The set only answers neighbour lookups; the loop below walks cells itself, so a cell must
    // not be listed twice or its faces are emitted twice.
    std::set<std::array<int, 3>> filled(cells.begin(), cells.end());
    std::vector<std::array<int, 3>> lattice;
    // Returns the index of a lattice point, adding it on first use. lattice and m.verts grow
    // together, so one index serves both, and adjacent faces share vertices: two cubes side by
    // side give 12 vertices, not 16.
    auto vertex = [&](int x, int y, int z) {
        const std::array<int, 3> p{x, y, z};
        for (size_t i = 0; i < lattice.size(); ++i)
            if (lattice[i] == p) return static_cast<int>(i);
        lattice.push_back(p);
        m.verts.push_back({double(x), double(y), double(z)});
        return static_cast<int>(lattice.size() - 1);
    };
    for (const auto& c : cells) {
        for (int axis = 0; axis < 3; ++axis)
            for (int side = 0; side < 2; ++side) {
                std::array<int, 3> n = c;
                n[axis] += side ? 1 : -1;
                // A face between two filled cells lies inside the solid. Both cells skip it, which
                // leaves no inner walls.
                if (filled.count(n)) continue;
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                int corner[4];
                const int du[4] = {0, 1, 1, 0}, dv[4] = {0, 0, 1, 1};
                for (int k = 0; k < 4; ++k) {
                    std::array<int, 3> p = c;
                    p[axis] += side;
                    p[u] += du[k];
                    p[v] += dv[k];
                    corner[k] = vertex(p[0], p[1], p[2]);
                }
                // (u, v, axis) is right-handed: counter-clockwise in (u, v)
                // faces +axis.
                if (side) {
                    m.tris.push_back({corner[0], corner[1], corner[2]});
                    m.tris.push_back({corner[0], corner[2], corner[3]});
                } else {
                    // The low face looks towards -axis, so its corners are taken in the opposite
                    // order.
                    m.tris.push_back({corner[0], corner[2], corner[1]});
                    m.tris.push_back({corner[0], corner[3], corner[2]});
                }
            }
    }
    return m;
}

// Owns vertex and index bytes and a btTriangleIndexVertexArray over them.
class MeshInterface {
public:
    // Appends a part with packed float vertices (16-byte stride, like the
    // mesh container) and 32-bit indices.
    int addPart(const Mesh& mesh) { return addPart(mesh, PHY_FLOAT, 16, PHY_INTEGER, 12); }

    // Copies the mesh into bytes of the given layout and returns the index of the new part. A
    // stride must cover three components, for example 24 bytes for doubles. A type other than
    // PHY_DOUBLE is written as float, an index type other than PHY_SHORT as 4 bytes.
    int addPart(const Mesh& mesh, PHY_ScalarType vertexType, int vertexStride, PHY_ScalarType indexType,
                int indexStride) {
        Part part;
        part.vertexBytes.assign(mesh.verts.size() * vertexStride, 0);
        for (size_t i = 0; i < mesh.verts.size(); ++i)
            for (int a = 0; a < 3; ++a) {
                unsigned char* at = part.vertexBytes.data() + i * vertexStride;
                if (vertexType == PHY_DOUBLE) {
                    const double d = mesh.verts[i][a];
                    std::memcpy(at + a * sizeof(double), &d, sizeof d);
                } else {
                    const float f = static_cast<float>(mesh.verts[i][a]);
                    std::memcpy(at + a * sizeof(float), &f, sizeof f);
                }
            }
        // The extra byte keeps the buffer non-empty for a part without triangles.
        part.indexBytes.assign(mesh.tris.size() * indexStride + 1, 0);
        for (size_t t = 0; t < mesh.tris.size(); ++t)
            for (int c = 0; c < 3; ++c) {
                unsigned char* at = part.indexBytes.data() + t * indexStride;
                if (indexType == PHY_SHORT) {
                    const unsigned short s = static_cast<unsigned short>(mesh.tris[t][c]);
                    std::memcpy(at + c * 2, &s, 2);
                } else {
                    const int i = mesh.tris[t][c];
                    std::memcpy(at + c * 4, &i, 4);
                }
            }
        part.numVerts = static_cast<int>(mesh.verts.size());
        part.numTriangles = static_cast<int>(mesh.tris.size());
        part.vertexType = vertexType;
        part.vertexStride = vertexStride;
        part.indexType = indexType;
        part.indexStride = indexStride;
        parts.push_back(std::move(part));
        return static_cast<int>(parts.size() - 1);
    }

    // Appends a part with its own triangles that uses the vertices of part
    // `owner` (the same vertex pointer).
    int addSharingPart(int owner, const std::vector<std::array<int, 3>>& tris) {
        Mesh indicesOnly;
        indicesOnly.tris = tris;
        // The new part stores no vertices; get() takes those of the owner. It follows a single
        // link, so the owner must have vertices of its own.
        const int k = addPart(indicesOnly);
        parts[k].sharesWith = owner;
        return k;
    }

    // Builds a fresh view over the parts added so far. Each call destroys the previous view, so
    // older pointers become invalid, and a part added later shows up only after another call.
    btTriangleIndexVertexArray* get() {
        view.reset(new btTriangleIndexVertexArray());
        for (const Part& part : parts) {
            const Part& verts = part.sharesWith >= 0 ? parts[part.sharesWith] : part;
            btIndexedMesh m;
            m.m_numTriangles = part.numTriangles;
            m.m_triangleIndexBase = part.indexBytes.data();
            m.m_triangleIndexStride = part.indexStride;
            m.m_numVertices = verts.numVerts;
            m.m_vertexBase = verts.vertexBytes.data();
            m.m_vertexStride = verts.vertexStride;
            m.m_vertexType = verts.vertexType;
            view->addIndexedMesh(m, part.indexType);
        }
        return view.get();
    }

private:
    struct Part {
        std::vector<unsigned char> vertexBytes, indexBytes;
        int numVerts = 0, numTriangles = 0, vertexStride = 16, indexStride = 12, sharesWith = -1;
        PHY_ScalarType vertexType = PHY_FLOAT, indexType = PHY_INTEGER;
    };
    std::deque<Part> parts;  // stable addresses
    std::unique_ptr<btTriangleIndexVertexArray> view;
};

// Captures standard output, printf included, for the duration of a scope.
class StdoutCapture {
public:
    StdoutCapture() { ::testing::internal::CaptureStdout(); }
    // The first call ends the capture and keeps the text; later calls return the same string.
    // Output printed after the first call is no longer captured.
    std::string text() {
        if (!done) {
            std::fflush(stdout);
            captured = ::testing::internal::GetCapturedStdout();
            done = true;
        }
        return captured;
    }
    // Ends the capture even when a failed ASSERT leaves the test early. GoogleTest allows one
    // capture of standard output at a time, so the next one could not start otherwise.
    ~StdoutCapture() { text(); }

private:
    bool done = false;
    std::string captured;
};

inline int countOccurrences(const std::string& text, const std::string& what) {
    int n = 0;
    // Moving on by one character counts overlapping matches too: "aa" is found twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace decomposition_test
