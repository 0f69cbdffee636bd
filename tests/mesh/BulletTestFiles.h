/*
 * Builds a small tetrahedron mesh with a choice of index types and turns a Bullet shape into the
 * bytes of a complete file. The meshes point into the Tetrahedron that made them, so it must
 * outlive them and any shape built on them.
 */
#pragma once
// Bullet shapes for the import tests and their serialized form, written the
// way the program writes ".bullet" and ".bcs" files.
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

namespace readers_test {

inline std::vector<unsigned char> serializeShape(btCollisionShape* shape) {
    btDefaultSerializer serializer;
    serializer.startSerialization();
    shape->serializeSingleShape(&serializer);
    serializer.finishSerialization();
    // The buffer belongs to the serializer and goes away with it, so the bytes are copied out.
    const unsigned char* bytes = serializer.getBufferPointer();
    return std::vector<unsigned char>(bytes, bytes + serializer.getCurrentBufferSize());
}

// A tetrahedron around the origin: 4 vertices (16-byte stride), 4 triangles.
struct Tetrahedron {
    // The fourth float of each vertex is padding that makes up the 16-byte stride.
    float verts[16] = {-1, -1, -1, 0, 1, -1, -1, 0, 0, 1, -1, 0, 0, 0, 1, 0};
    int inds[12] = {0, 1, 2, 0, 1, 3, 1, 2, 3, 2, 0, 3};
    short shortInds[12] = {0, 1, 2, 0, 1, 3, 1, 2, 3, 2, 0, 3};
    unsigned char charInds[12] = {0, 1, 2, 0, 1, 3, 1, 2, 3, 2, 0, 3};

    btIndexedMesh indexedMesh(PHY_ScalarType indexType = PHY_INTEGER) {
        btIndexedMesh m;
        m.m_numTriangles = 4;
        m.m_numVertices = 4;
        m.m_vertexBase = reinterpret_cast<const unsigned char*>(verts);
        m.m_vertexStride = 16;
        m.m_vertexType = PHY_FLOAT;
        m.m_indexType = indexType;
        // The stride is three indices of the chosen type: 3 * 2, 3 * 1 or 3 * 4 bytes.
        if (indexType == PHY_SHORT) {
            m.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(shortInds);
            m.m_triangleIndexStride = 6;
        } else if (indexType == PHY_UCHAR) {
            m.m_triangleIndexBase = charInds;
            m.m_triangleIndexStride = 3;
        } else {
            m.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(inds);
            m.m_triangleIndexStride = 12;
        }
        return m;
    }

    std::unique_ptr<btTriangleIndexVertexArray> meshInterface(PHY_ScalarType indexType = PHY_INTEGER) {
        std::unique_ptr<btTriangleIndexVertexArray> mesh(new btTriangleIndexVertexArray());
        // The type is passed again because addIndexedMesh overwrites the one stored in the mesh
        // with this argument.
        mesh->addIndexedMesh(indexedMesh(indexType), indexType);
        return mesh;
    }
};

}  // namespace readers_test
