/*
 * Turns model files into triangles in a btTriangleMeshEx, or into a Bullet collision shape for
 * direct use. A Bullet file is read whole, passed through checkBulletFile, and only the rebuilt
 * bytes reach Bullet's importer. The importer owns the shapes it makes: loadFirstCollisionShape
 * keeps it until releaseLoadedCollisionShapes, while loadFromFile deletes it once the triangles
 * are copied. For the copy, findMeshInterface walks from the shape to a mesh and gathers scaling
 * and transform on the way, and addStridingMeshInterface applies both to the vertices and drops
 * triangles with bad indices.
 */
#include "mesh/ModelFileLoader.h"

#include "mesh/BulletFileCheck.h"
#include "mesh/ModelFileCheck.h"
#include "mesh/ModelMessages.h"
#include "mesh/ModelTextLines.h"
#include "mesh/btTriangleMeshEx.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleMeshShape.h>
#include <BulletCollision/Gimpact/btGImpactShape.h>
#include <BulletWorldImporter/btBulletWorldImporter.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The library's importer drops the scaling stored with a mesh interface, so
// a mesh saved with local scaling (2, 2, 2) would come back unscaled.
class btScalingBulletImporter : public btBulletWorldImporter {
public:
    // With no world given, the importer creates its objects without adding them to a simulation.
    btScalingBulletImporter() : btBulletWorldImporter(nullptr) {}

    btTriangleIndexVertexArray* createMeshInterface(btStridingMeshInterfaceData& meshData) override {
        btTriangleIndexVertexArray* mesh = btBulletWorldImporter::createMeshInterface(meshData);
        if (mesh) {
            btVector3 scaling;
            // The file data holds the scaling as floats, so the float reader is needed whatever
            // precision btScalar has.
            scaling.deSerializeFloat(meshData.m_scaling);
            mesh->setScaling(scaling);
        }
        return mesh;
    }

    // The shape made from the file's one listed shape chunk. Bullet's index
    // order puts a scaled mesh's inner mesh first, which would lose the
    // scaling.
    btCollisionShape* fileShape() {
        if (m_shapeMap.size() == 1 && m_shapeMap.getAtIndex(0)) return *m_shapeMap.getAtIndex(0);
        // Reached when the map does not hold exactly one shape; null when the importer made none.
        return getNumCollisionShapes() > 0 ? getCollisionShapeByIndex(0) : nullptr;
    }
};

// Importers whose shapes were handed out by loadFirstCollisionShape. The array is shared with
// releaseLoadedCollisionShapes and has no lock.
btAlignedObjectArray<btBulletWorldImporter*>& keptImporters() {
    static btAlignedObjectArray<btBulletWorldImporter*> importers;
    return importers;
}

// Deleting the importer alone would leak what it created, so deleteAllData must come first. Every
// shape obtained from it dangles afterwards. Null is accepted, which lets loadFromFile call this
// after a failed import.
void deleteImporter(btBulletWorldImporter* importer) {
    if (!importer) return;
    importer->deleteAllData();
    delete importer;
}

// The result starts at the last dot and includes it: "a.b.OBJ" gives ".obj". A path without a dot
// gives an empty string, which matches no format.
std::string lowercaseExtension(const char* path) {
    const char* dot = std::strrchr(path, '.');
    return dot ? ModelText::toLower(dot) : std::string();
}

// Larger than any Bullet file the importer can take (it reads an int length).
const long maxBulletFileSize = 1L << 30;

void reportBadBulletFile(const char* path, const char* problem) {
    const bool bcs = lowercaseExtension(path ? path : "") == ".bcs";
    ModelMessages::print("%s parsing error. \"%s\": %s.\n", bcs ? ".bcs" : ".bullet", path ? path : "", problem);
}

// Appends the file to bytes in 64 KiB blocks up to its end. The size is sought only to refuse
// files over the limit early; when seeking fails, reading goes on without that test. An empty file
// succeeds and adds nothing.
bool readWholeFile(const char* path, std::vector<unsigned char>& bytes) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        if (size > maxBulletFileSize) {
            std::fclose(file);
            return false;
        }
        std::rewind(file);
    }
    unsigned char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    // The error flag belongs to the stream, so it has to be read before fclose. It tells a failed
    // read from a normal end of file.
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

btCollisionShape* importFile(const char* path, btBulletWorldImporter** importer) {
    *importer = nullptr;
    // A FIFO or device would block the read; a directory cannot be read.
    if (!isRegularFile(path)) {
        const std::string problem = filePathProblem(path);
        // A missing file gives null without a message; the other path problems are printed.
        if (problem != "does not exist") reportBadBulletFile(path, problem.c_str());
        return nullptr;
    }
    std::vector<unsigned char> bytes;
    if (!readWholeFile(path, bytes)) {
        // Opening again separates the cases: a file that opens was too large or failed while being
        // read, and one that does not open is passed over silently.
        if (FILE* exists = std::fopen(path, "rb")) {
            std::fclose(exists);
            reportBadBulletFile(path, "too large or unreadable");
        }
        return nullptr;
    }
    return importFirstCollisionShape(bytes.data(), bytes.size(), path, importer);
}

// Receives what getLockedReadOnlyVertexIndexBase reports for one part. The pointers belong to the
// mesh interface.
struct PartLayout {
    const unsigned char* vertexBase = nullptr;
    int vertexCount = 0;
    PHY_ScalarType vertexType = PHY_FLOAT;
    int vertexStride = 0;
    const unsigned char* indexBase = nullptr;
    int indexStride = 0;
    int triangleCount = 0;
    PHY_ScalarType indexType = PHY_INTEGER;
};

// The copy cannot go on: counts or bases the part reports make no sense.
bool layoutUsable(const PartLayout& p) {
    if (p.vertexCount < 0 || p.triangleCount < 0) return false;
    // copyVertices skips other vertex types, so their base is never read and may be null.
    const bool readsVertices = p.vertexType == PHY_FLOAT || p.vertexType == PHY_DOUBLE;
    if (readsVertices && p.vertexCount > 0 && !p.vertexBase) return false;
    if (p.indexType == PHY_INTEGER || p.indexType == PHY_SHORT) {
        // Bytes in three packed indices: 3 * 4 for int, 3 * 2 for short.
        const int packed = p.indexType == PHY_INTEGER ? 12 : 6;
        // The stride matters only from the second triangle on, as the first lies at offset 0. A
        // smaller stride, zero and negative ones included, would make triangles overlap or run
        // backwards.
        if (p.triangleCount > 0 && (!p.indexBase || (p.triangleCount > 1 && p.indexStride < packed))) return false;
    }
    return true;
}

void copyVertices(const PartLayout& p, const btVector3* scaling, const btTransform* transform, bool zUpToYUp,
                  btAlignedObjectArray<btVector3>& verts) {
    if (p.vertexType != PHY_FLOAT && p.vertexType != PHY_DOUBLE) return;
    const bool isFloat = p.vertexType == PHY_FLOAT;
    const int minimum = isFloat ? 12 : 24;
    // Rounds the stride down to whole floats or doubles, and the next line keeps it from falling
    // below one packed position. For floats, 16 stays 16, 18 becomes 16 and 0 becomes 12.
    const int aligned = p.vertexStride & (isFloat ? ~3 : ~7);
    const size_t step = size_t(aligned > minimum ? aligned : minimum);
    verts.reserve(verts.size() + p.vertexCount);
    for (int v = 0; v < p.vertexCount; ++v) {
        const unsigned char* at = p.vertexBase + size_t(v) * step;
        btVector3 position;
        if (isFloat) {
            float xyz[3];
            // Copied bytewise because the address need not be aligned for the type.
            std::memcpy(xyz, at, sizeof(xyz));
            position.setValue(xyz[0], xyz[1], xyz[2]);
        } else {
            double xyz[3];
            std::memcpy(xyz, at, sizeof(xyz));
            position.setValue(btScalar(xyz[0]), btScalar(xyz[1]), btScalar(xyz[2]));
        }
        // Scaling belongs to the mesh's own space, so it goes before the transform. With scaling 2
        // and an offset of 5, x = 1 becomes 7; the other order would give 12.
        if (scaling) position *= *scaling;
        if (transform) position = (*transform)(position);
        // A quarter turn about x, not a mirroring, so triangle winding is kept: (1, 2, 3) becomes
        // (1, 3, -2).
        if (zUpToYUp) position.setValue(position.x(), position.z(), -position.y());
        position.setW(0);
        verts.push_back(position);
    }
}

}  // namespace

// On success *importer receives the owner of the returned shape, and the caller must keep it for
// as long as the shape is used, then call deleteAllData and delete it. On failure both the result
// and *importer are null. Only a malformed file is reported here.
btCollisionShape* importFirstCollisionShape(const unsigned char* data, size_t size, const char* fileName,
                                            btBulletWorldImporter** importer) {
    *importer = nullptr;
    btBulletFileCheckResult checked = checkBulletFile(data, size);
    if (checked.verdict == btBulletFileVerdict::malformed) {
        reportBadBulletFile(fileName, checked.problem.c_str());
        return nullptr;
    }
    // A file without any collision shape ends here, with no message.
    if (checked.verdict != btBulletFileVerdict::ok) return nullptr;

    btScalingBulletImporter* reader = new btScalingBulletImporter();
    // Passes the file's own length, not that of the vector, which also counts the padding.
    if (!reader->loadFileFromMemory(checked.rebuilt.data(), checked.size) || reader->getNumCollisionShapes() <= 0) {
        deleteImporter(reader);
        return nullptr;
    }
    *importer = reader;
    return reader->fileShape();
}

// The returned shape stays valid until releaseLoadedCollisionShapes, since its importer is kept.
// The caller must not delete it.
btCollisionShape* loadFirstCollisionShape(const char* path) {
    if (!path) return nullptr;
    btBulletWorldImporter* importer = nullptr;
    btCollisionShape* shape = importFile(path, &importer);
    if (importer) keptImporters().push_back(importer);
    return shape;
}

// Frees every shape handed out by loadFirstCollisionShape, so nothing may still use them. Clearing
// the list makes a second call harmless.
void releaseLoadedCollisionShapes() {
    btAlignedObjectArray<btBulletWorldImporter*>& importers = keptImporters();
    for (int i = 0; i < importers.size(); ++i) deleteImporter(importers[i]);
    importers.clear();
}

// Follows first children from shape down to a triangle mesh; null when that path ends in anything
// else. The results are multiplied into scaling and transform, so the caller must start them at
// (1, 1, 1) and identity.
btStridingMeshInterface* findMeshInterface(btCollisionShape* shape, btVector3& scaling, btTransform& transform) {
    // A compound can hold itself only through a broken program; stop anyway.
    for (int depth = 0; shape && depth < 1024; ++depth) {
        btStridingMeshInterface* found = nullptr;
        switch (shape->getShapeType()) {
            case TRIANGLE_MESH_SHAPE_PROXYTYPE: {
                btTriangleMeshShape* mesh = static_cast<btTriangleMeshShape*>(shape);
                found = mesh->getMeshInterface();
                // For this shape the local scaling is the one held by its mesh interface, which is
                // where createMeshInterface restored it.
                scaling *= mesh->getLocalScaling();
                break;
            }
            case SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE: {
                btScaledBvhTriangleMeshShape* scaled = static_cast<btScaledBvhTriangleMeshShape*>(shape);
                btBvhTriangleMeshShape* child = scaled->getChildShape();
                if (!child) return nullptr;
                found = child->getMeshInterface();
                // Both scalings act on the mesh: 2 on the wrapper and 3 on the child give 6.
                scaling *= scaled->getLocalScaling();
                scaling *= child->getLocalScaling();
                break;
            }
            case GIMPACT_SHAPE_PROXYTYPE: {
                btGImpactShapeInterface* gimpact = static_cast<btGImpactShapeInterface*>(shape);
                // GImpact shapes share one proxy type, so the subtype must be tested before the
                // cast. Other subtypes leave found null.
                if (gimpact->getGImpactShapeType() == CONST_GIMPACT_TRIMESH_SHAPE) {
                    btGImpactMeshShape* mesh = static_cast<btGImpactMeshShape*>(gimpact);
                    found = mesh->getMeshInterface();
                    scaling *= mesh->getLocalScaling();
                }
                break;
            }
            default:
                break;
        }
        if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
            btCompoundShape* compound = static_cast<btCompoundShape*>(shape);
            if (compound->getNumChildShapes() > 0) {
                // btCompoundShape::setLocalScaling has already scaled every
                // child and child offset: applying the compound's scaling
                // again would scale the mesh twice.
                transform = transform * compound->getChildTransform(0);
                // Only child 0 is followed; meshes under the other children are not found. An
                // empty compound falls through and returns null.
                shape = compound->getChildShape(0);
                continue;
            }
        }
        return found;
    }
    return nullptr;
}

bool btTriangleMeshEx::loadFromFile(const char* path, bool zUpToYUp) {
    if (!path) return false;
    const std::string extension = lowercaseExtension(path);
    if (extension == ".obj") return loadObj(path, zUpToYUp);
    if (extension == ".off") return loadOff(path, zUpToYUp);
    if (extension == ".bcs" || extension == ".bullet") {
        btBulletWorldImporter* importer = nullptr;
        btCollisionShape* shape = importFile(path, &importer);
        // The copy has to finish before deleteImporter, which frees the shape and its mesh.
        const bool added = shape && addCollisionShape(shape, zUpToYUp);
        deleteImporter(importer);  // the triangles are copied; nothing else is kept
        return added;
    }
    ModelMessages::print("Error while trying to load file: %s\n. Format %s is not supported.\n", path, extension.c_str());
    return false;
}

bool btTriangleMeshEx::addCollisionShape(btCollisionShape* shape, bool zUpToYUp) {
    if (!shape) return false;
    btVector3 scaling(1, 1, 1);
    btTransform transform;
    transform.setIdentity();
    btStridingMeshInterface* mesh = findMeshInterface(shape, scaling, transform);
    if (!mesh) return false;
    // Unit scaling is passed as null so that copyVertices skips the multiplication.
    const bool scaled = scaling != btVector3(1, 1, 1);
    return addStridingMeshInterface(mesh, zUpToYUp, scaled ? &scaling : nullptr, &transform);
}

// Makes one sub-part per usable mesh part. Parts that report the same vertex base share one vertex
// copy: if parts 0 and 1 both start at the same address, part 1 keeps no vertices of its own and
// its vertsSubmesh names the sub-part of part 0. Scaling and transform may be null.
bool btTriangleMeshEx::addStridingMeshInterface(btStridingMeshInterface* mesh, bool zUpToYUp,
                                                const btVector3* scaling, const btTransform* transform) {
    if (!mesh || mesh->getNumSubParts() <= 0) return false;
    const int first = meshSubParts.size();
    // Vertex base of a part -> the sub-part holding the copy of its vertices.
    std::vector<std::pair<const unsigned char*, int>> seen;
    const int parts = mesh->getNumSubParts();
    for (int l = 0; l < parts; ++l) {
        PartLayout p;
        // The reported pointers are to be used only until the matching unlock, so vertices and
        // indices are both copied before it.
        mesh->getLockedReadOnlyVertexIndexBase(&p.vertexBase, p.vertexCount, p.vertexType, p.vertexStride,
                                               &p.indexBase, p.indexStride, p.triangleCount, p.indexType, l);
        if (!layoutUsable(p)) {
            mesh->unLockReadOnlyVertexBase(l);
            meshSubParts.resize(first);
            seen.clear();
            continue;
        }

        const int index = meshSubParts.size();
        meshSubParts.push_back(btMeshSubPart(index, index, false));
        int source = index;
        for (const auto& entry : seen)
            if (entry.first == p.vertexBase) {
                source = entry.second;
                break;
            }
        // Taken after push_back, which may move the array; nothing is appended while this
        // reference is in use.
        btMeshSubPart& part = meshSubParts[index];
        seen.emplace_back(p.vertexBase, source);
        if (source != index) {
            part.vertsSubmesh = source;
            part.texcoordsSubmesh = source;
        } else {
            copyVertices(p, scaling, transform, zUpToYUp, part.verts);
        }

        // Triangles index the part's own vertex array; one reaching beyond it
        // would make every consumer read out of bounds.
        const int vertexCount = meshSubParts[source].verts.size();
        const bool isInt = p.indexType == PHY_INTEGER;
        int dropped = 0, firstDropped = -1, badIndex = 0;
        // Parts with another index type are still added, but without triangles.
        if (isInt || p.indexType == PHY_SHORT) {
            part.inds.reserve(3 * p.triangleCount);
            for (int t = 0; t < p.triangleCount; ++t) {
                const unsigned char* at = p.indexBase + size_t(t) * size_t(p.indexStride);
                int tri[3];
                if (isInt) {
                    std::memcpy(tri, at, sizeof(tri));
                } else {
                    // Unsigned, so that index 65535 does not turn into -1 when widened to int.
                    unsigned short shorts[3];
                    std::memcpy(shorts, at, sizeof(shorts));
                    for (int k = 0; k < 3; ++k) tri[k] = shorts[k];
                }
                // Position of the first bad corner, or -1. The limit is the number of vertices
                // really copied to the source sub-part: with 4 vertices, triangle (0, 1, 4) gives
                // bad = 2 and is dropped whole. Where the vertex type was not read there are none,
                // so every triangle goes.
                int bad = -1;
                for (int k = 0; k < 3 && bad < 0; ++k)
                    if (tri[k] < 0 || tri[k] >= vertexCount) bad = k;
                if (bad >= 0) {
                    // Only the first dropped triangle is remembered, which gives one message per
                    // part however many are bad.
                    if (dropped++ == 0) firstDropped = t, badIndex = tri[bad];
                    continue;
                }
                for (int k = 0; k < 3; ++k) part.inds.push_back(tri[k]);
            }
        }
        mesh->unLockReadOnlyVertexBase(l);
        if (dropped > 0)
            ModelMessages::print("Mesh interface part %1d: %1d triangles dropped, the first (%1d) has vertex index %d out of range "
                   "(%d vertices)\n",
                   l, dropped, firstDropped, badIndex, vertexCount);
    }
    // True even if the new sub-parts hold no triangle; loadCheckedModel catches that case through
    // modelGeometryProblem.
    const bool added = meshSubParts.size() > first;
    // Only ever set here: clearing a flag set by an earlier load would hand
    // out a stale physics view.
    if (added) meshInterfaceDirty = true;
    return added;
}
