/*
 * Checks a serialized Bullet file before the importer gets it, and builds a new file from the
 * checked parts alone. Rebuild::run reads the header and the list of chunks, then follows the
 * pointers from the first shape chunk. Each chunk reached is copied into out, where its pointers
 * and counts are checked and unneeded pointers cleared, and assemble writes those copies out with
 * the library's type catalogue. Addresses from the file are never dereferenced; they are keys,
 * looked up in chunkByPtr and outByPtr. The first failure ends the walk, and its text becomes the
 * result's problem.
 */
#include "mesh/BulletFileCheck.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConeShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/CollisionShapes/btMultiSphereShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btStaticPlaneShape.h>
#include <BulletCollision/CollisionShapes/btStridingMeshInterface.h>
#include <BulletCollision/Gimpact/btGImpactShape.h>
#include <LinearMath/btSerializer.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <unordered_map>

namespace {

// Six letters of "BULLET", one each for precision, pointer size and byte order, and three version
// digits.
const size_t headerLength = 12;
// Zero bytes put after the counted size of the rebuilt file, so that a read slightly past that
// size stays inside the buffer.
const size_t markerPadding = 16;
const size_t maxFileSize = size_t(1) << 30;  // the importer takes an int length
// Bounds the recursion of shape: the outermost shape has depth 0, and one at depth 33 is refused.
const int maxShapeDepth = 32;

// ------------------------------------------------------------ type catalogue

// The struct table of the library's own type catalogue ("DNA"): the index and
// the length of every struct, by name. Files must carry this very catalogue.
class TypeCatalogue {
public:
    // Parsed once, on first use; the language makes this initialisation of a local static
    // thread-safe.
    static const TypeCatalogue& memory() {
        static const TypeCatalogue catalogue(btDefaultSerializer::getMemoryDna(),
                                             btDefaultSerializer::getMemoryDnaSizeInBytes());
        return catalogue;
    }

    const char* bytes() const { return data; }
    int size() const { return length; }
    bool valid() const { return ok; }

    int structIndex(const char* name) const {
        const auto found = structs.find(name);
        return found == structs.end() ? -1 : found->second.index;
    }
    int structLength(const char* name) const {
        const auto found = structs.find(name);
        return found == structs.end() ? -1 : found->second.length;
    }

private:
    struct Entry {
        int index;
        int length;
    };
    // Points to the library's own bytes; they are not copied.
    const char* data;
    int length;
    bool ok = false;
    std::unordered_map<std::string, Entry> structs;

    TypeCatalogue(const char* bytes, int size) : data(bytes), length(size) { ok = parse(); }

    // Walks the sections in their fixed order: SDNA, NAME, TYPE, TLEN, STRC. Every read is
    // preceded by a test against n, and false leaves the catalogue invalid, which makes run refuse
    // every file.
    bool parse() {
        size_t at = 0;
        const size_t n = static_cast<size_t>(length);
        auto tag = [&](const char* name) {
            if (at + 4 > n || std::memcmp(data + at, name, 4) != 0) return false;
            at += 4;
            return true;
        };
        auto count = [&](int& value) {
            if (at + 4 > n) return false;
            std::memcpy(&value, data + at, 4);
            at += 4;
            return value >= 0;
        };
        // Skips or collects NUL-terminated strings, then rounds the offset up to a multiple of 4:
        // 13 becomes 16, and 16 stays. The search for each NUL is limited to the bytes that
        // remain.
        auto strings = [&](int number, std::vector<std::string>* out) {
            for (int i = 0; i < number; ++i) {
                const void* end = std::memchr(data + at, '\0', n - at);
                if (!end) return false;
                const size_t len = static_cast<const char*>(end) - (data + at);
                if (out) out->emplace_back(data + at, len);
                at += len + 1;
            }
            at = (at + 3) & ~size_t(3);
            return at <= n;
        };
        int names = 0, typeCount = 0, structCount = 0;
        std::vector<std::string> types;
        if (!tag("SDNA") || !tag("NAME") || !count(names) || !strings(names, nullptr)) return false;
        if (!tag("TYPE") || !count(typeCount) || !strings(typeCount, &types)) return false;
        if (!tag("TLEN") || at + 2 * size_t(typeCount) > n) return false;
        std::vector<short> typeLengths(typeCount);
        std::memcpy(typeLengths.data(), data + at, 2 * size_t(typeCount));
        // Rounding may step past the end by a few bytes; the next tag call then fails on its own
        // length test.
        at = (at + 2 * size_t(typeCount) + 3) & ~size_t(3);
        if (!tag("STRC") || !count(structCount)) return false;
        for (int i = 0; i < structCount; ++i) {
            short head[2];
            if (at + 4 > n) return false;
            std::memcpy(head, data + at, 4);
            if (head[0] < 0 || head[0] >= typeCount || head[1] < 0) return false;
            // A struct entry is two shorts, type and field count, followed by 4 bytes per field:
            // one with 5 fields takes 24 bytes.
            at += 4 + 4 * size_t(head[1]);
            if (at > n) return false;
            // The index stored is the position in the struct table, which is what a chunk's
            // m_dna_nr refers to, not the type number.
            structs.emplace(types[head[0]], Entry{i, typeLengths[head[0]]});
        }
        return true;
    }
};

// ------------------------------------------------------------ file chunks

struct FileChunk {
    int code;
    int length;
    // The address the block had when it was written; it only serves to match pointers found in
    // other chunks.
    uintptr_t oldPtr;
    int dnaNr;
    // The element count the file claims; array compares it with the length before using it.
    int number;
    size_t data;  // offset of the chunk's data in the file
};

// One chunk of the rebuilt file: checked bytes of count elements.
struct OutChunk {
    // Shapes and arrays share one table of addresses; this flag stops a pointer to one from being
    // taken for the other.
    bool isShape;
    int dnaNr;
    int count;
    size_t elementSize;
    uintptr_t oldPtr;
    bool exclusive;  // holds pointers checked for one owner only
    std::vector<char> bytes;
};

bool hostIsLittleEndian() {
    const int one = 1;
    char first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

// Takes a double so that values too big for a float are refused too: 1e300 is finite, yet would
// not survive the conversion.
bool finiteFloat(double v) { return std::isfinite(v) && std::fabs(v) <= FLT_MAX; }

// The importer builds a new BVH from the checked triangles.
void dropStoredBvh(btTriangleMeshShapeData& mesh) {
    // The walk does not follow these three pointers, so what they point to is not copied; left
    // set, they would lead to data absent from the rebuilt file.
    mesh.m_quantizedFloatBvh = nullptr;
    mesh.m_quantizedDoubleBvh = nullptr;
    mesh.m_triangleInfoMap = nullptr;
}

template <class T>
uintptr_t address(const T* p) {
    return reinterpret_cast<uintptr_t>(p);
}

// Checks one input, which it holds by pointer, so the bytes must outlive it. Since out grows
// during the walk, chunks in it are named by index; a reference to one must not be kept across a
// call that may add another.
class Rebuild {
public:
    Rebuild(const unsigned char* data, size_t size) : data(data), size(size), dna(TypeCatalogue::memory()) {}

    btBulletFileCheckResult run();

private:
    const unsigned char* data;
    size_t size;
    const TypeCatalogue& dna;
    std::vector<FileChunk> chunks;
    // From written address to index in chunks. Chunks with a null address are left out, as no
    // pointer can name them.
    std::unordered_map<uintptr_t, size_t> chunkByPtr;
    size_t dnaChunk = 0;
    // In the order they are reached, so the outermost shape is element 0; assemble depends on
    // that.
    std::vector<OutChunk> out;
    std::unordered_map<uintptr_t, size_t> outByPtr;
    // The shapes being checked right now, from the outermost down to the current one.
    std::vector<uintptr_t> shapePath;
    std::string problem;

    // Keeps the first reason, which is the most specific one, and returns false so that a caller
    // can fail and return in one statement.
    bool fail(const char* why) {
        if (problem.empty()) problem = why;
        return false;
    }
    bool readHeader();
    bool readChunks();

    // Copies an element out with memcpy, as the byte buffer holds no object of type T. The caller
    // keeps element below the chunk's count, and changes to the copy are lost unless store writes
    // them back.
    template <class T>
    T load(size_t outIndex, long long element = 0) const {
        T value;
        std::memcpy(&value, out[outIndex].bytes.data() + size_t(element) * sizeof(T), sizeof(T));
        return value;
    }
    template <class T>
    void store(size_t outIndex, const T& value, long long element = 0) {
        std::memcpy(out[outIndex].bytes.data() + size_t(element) * sizeof(T), &value, sizeof(T));
    }

    template <class T>
    bool array(T*& pointer, const char* type, long long count, bool exclusive, size_t& outIndex);
    bool shape(uintptr_t pointer, int depth);
    bool shapeBody(size_t outIndex, int shapeType, int depth);
    bool meshInterface(btStridingMeshInterfaceData& mesh);
    bool meshPart(btMeshPartData& part, long long& triangles);
    template <class T>
    bool indices(T*& pointer, const char* type, long long count, int vertices, int perElement);
    void assemble(btBulletFileCheckResult& result);
};

// A little-endian file with 8-byte pointers starts with "BULLETf-v" or "BULLETd-v" and three
// digits. Both precisions pass here; the comparison of type catalogues decides whether the file
// fits this build.
bool Rebuild::readHeader() {
    if (size < headerLength) return fail("too short for a Bullet file");
    if (std::memcmp(data, "BULLET", 6) != 0) return fail("not a Bullet file");
    if (data[6] != 'f' && data[6] != 'd') return fail("not a Bullet file");
    if (data[7] != (sizeof(void*) == 8 ? '-' : '_')) return fail("written for another pointer size");
    if (data[8] != (hostIsLittleEndian() ? 'v' : 'V')) return fail("written for another byte order");
    for (int i = 9; i < 12; ++i)
        if (data[i] < '0' || data[i] > '9') return fail("not a Bullet file");
    return true;
}

// Lists chunks up to and including the first type catalogue; bytes after it are ignored. The
// offset never exceeds size, so the unsigned subtractions cannot wrap, and each round advances by
// at least one chunk head, so the loop ends.
bool Rebuild::readChunks() {
    size_t at = headerLength;
    for (;;) {
        btChunk head;
        if (size - at < sizeof(btChunk)) return fail("truncated: no type catalogue");
        std::memcpy(&head, data + at, sizeof(btChunk));
        // Must come before the cast below, where a length of -1 would turn into a huge unsigned
        // number.
        if (head.m_length < 0) return fail("a chunk with a negative length");
        const size_t begin = at + sizeof(btChunk);
        if (size - begin < size_t(head.m_length)) return fail("truncated chunk");
        chunks.push_back({head.m_chunkCode, head.m_length, address(head.m_oldPtr), head.m_dna_nr, head.m_number, begin});
        if (head.m_chunkCode == BT_DNA_CODE) {
            dnaChunk = chunks.size() - 1;
            break;
        }
        // With two chunks at one address a pointer to it would be ambiguous. Null addresses may
        // repeat.
        if (head.m_oldPtr && !chunkByPtr.emplace(address(head.m_oldPtr), chunks.size() - 1).second)
            return fail("two chunks with one address");
        at = begin + size_t(head.m_length);
    }
    const FileChunk& catalogue = chunks[dnaChunk];
    // An identical catalogue is what allows this build's structs and their sizeof to be laid over
    // the file's data. Comparing the lengths first keeps memcmp inside the chunk.
    if (catalogue.length != dna.size() || std::memcmp(data + catalogue.data, dna.bytes(), size_t(dna.size())) != 0)
        return fail("its type catalogue is not this Bullet build's (another version?)");
    return true;
}

// Makes sure that pointer leads to at least count elements of the named type and puts one copy of
// them into out, with its place in outIndex. A count of zero clears the pointer and leaves
// outIndex as it was, so callers must not use it then.
template <class T>
bool Rebuild::array(T*& pointer, const char* type, long long count, bool exclusive, size_t& outIndex) {
    if (count < 0) return fail("a negative count");
    if (count == 0) {
        pointer = nullptr;
        return true;
    }
    const uintptr_t p = address(pointer);
    if (!p) return fail("a count without its array");
    const int typeIndex = dna.structIndex(type);
    if (typeIndex < 0 || dna.structLength(type) != int(sizeof(T))) return fail("an unknown array type");

    const auto seen = outByPtr.find(p);
    if (seen != outByPtr.end()) {
        OutChunk& o = out[seen->second];
        if (o.dnaNr != typeIndex || o.isShape) return fail("one array used as two types");
        // The owner of such an array may already have written corrected pointers into it, and a
        // second use with a larger count would copy the raw bytes over them.
        if (o.exclusive || exclusive) return fail("shape data shared between two owners");
        outIndex = seen->second;
        if (count <= o.count) return true;
    }
    const auto found = chunkByPtr.find(p);
    if (found == chunkByPtr.end()) return fail("a pointer to missing data");
    const FileChunk& c = chunks[found->second];
    if (c.dnaNr != typeIndex) return fail("an array of the wrong type");
    // The smaller of the claimed count and what the bytes can hold: 100 bytes of 16-byte elements
    // with a claimed 10 give 6.
    const long long available = c.number < 0 ? 0 : std::min<long long>(c.number, c.length / static_cast<long long>(sizeof(T)));
    if (count > available) return fail("an array shorter than its count");

    const char* begin = reinterpret_cast<const char*>(data + c.data);
    // Shared again with a larger count, say 9 after 4: the copy is replaced by a longer one.
    // Nothing is lost, since arrays that are not exclusive are never altered after copying.
    if (seen != outByPtr.end()) {
        OutChunk& o = out[seen->second];
        o.bytes.assign(begin, begin + size_t(count) * sizeof(T));
        o.count = int(count);
        return true;
    }
    // Only count elements are taken over; any surplus in the input chunk stays behind.
    outIndex = out.size();
    out.push_back({false, typeIndex, int(count), sizeof(T), p, exclusive,
                   std::vector<char>(begin, begin + size_t(count) * sizeof(T))});
    outByPtr.emplace(p, outIndex);
    return true;
}

// Checks the shape at a written address and, through shapeBody, everything it refers to. A shape
// used by several compounds is checked and copied once.
bool Rebuild::shape(uintptr_t pointer, int depth) {
    if (!pointer) return fail("a compound child without a shape");
    if (depth > maxShapeDepth) return fail("shapes nested too deeply");
    // Has to come before the lookup in outByPtr: a shape still being checked is already listed
    // there, so a cycle such as A, B, A would pass as checked.
    for (uintptr_t p : shapePath)
        if (p == pointer) return fail("a shape that contains itself");
    const auto seen = outByPtr.find(pointer);
    if (seen != outByPtr.end()) {
        if (!out[seen->second].isShape) return fail("array data used as a shape");
        return true;  // already checked
    }
    const auto found = chunkByPtr.find(pointer);
    if (found == chunkByPtr.end()) return fail("a pointer to a missing shape");
    const FileChunk& c = chunks[found->second];
    // The common head must be complete before its shape type can be read to select the full
    // struct.
    if (c.length < int(sizeof(btCollisionShapeData))) return fail("a truncated shape");
    btCollisionShapeData head;
    std::memcpy(&head, data + c.data, sizeof(head));

    const char* type = nullptr;
    size_t length = 0;
    switch (head.m_shapeType) {
        case BOX_SHAPE_PROXYTYPE:
        case SPHERE_SHAPE_PROXYTYPE:
            type = "btConvexInternalShapeData", length = sizeof(btConvexInternalShapeData);
            break;
        case CAPSULE_SHAPE_PROXYTYPE:
            type = "btCapsuleShapeData", length = sizeof(btCapsuleShapeData);
            break;
        case CONE_SHAPE_PROXYTYPE:
            type = "btConeShapeData", length = sizeof(btConeShapeData);
            break;
        case CYLINDER_SHAPE_PROXYTYPE:
            type = "btCylinderShapeData", length = sizeof(btCylinderShapeData);
            break;
        case MULTI_SPHERE_SHAPE_PROXYTYPE:
            type = "btMultiSphereShapeData", length = sizeof(btMultiSphereShapeData);
            break;
        case CONVEX_HULL_SHAPE_PROXYTYPE:
            type = "btConvexHullShapeData", length = sizeof(btConvexHullShapeData);
            break;
        case STATIC_PLANE_PROXYTYPE:
            type = "btStaticPlaneShapeData", length = sizeof(btStaticPlaneShapeData);
            break;
        case COMPOUND_SHAPE_PROXYTYPE:
            type = "btCompoundShapeData", length = sizeof(btCompoundShapeData);
            break;
        case TRIANGLE_MESH_SHAPE_PROXYTYPE:
            type = "btTriangleMeshShapeData", length = sizeof(btTriangleMeshShapeData);
            break;
        case SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE:
            type = "btScaledTriangleMeshShapeData", length = sizeof(btScaledTriangleMeshShapeData);
            break;
        case GIMPACT_SHAPE_PROXYTYPE:
            type = "btGImpactMeshShapeData", length = sizeof(btGImpactMeshShapeData);
            break;
        default:
            return fail("a shape type this reader does not import");
    }
    const int typeIndex = dna.structIndex(type);
    // The size the catalogue records must equal sizeof here, or the copied bytes would not line up
    // with the struct's fields.
    if (typeIndex < 0 || dna.structLength(type) != int(length)) return fail("an unknown shape type");
    if (c.dnaNr != typeIndex || c.number < 1) return fail("shape data of the wrong type");
    if (size_t(c.length) < length) return fail("a truncated shape");

    const size_t outIndex = out.size();
    const char* begin = reinterpret_cast<const char*>(data + c.data);
    out.push_back({true, typeIndex, 1, length, pointer, true, std::vector<char>(begin, begin + length)});
    // Registered before the body is checked, so a shape precedes its arrays and children in out.
    // Only the struct itself is copied, without bytes that follow it in the chunk.
    outByPtr.emplace(pointer, outIndex);
    shapePath.push_back(pointer);
    const bool ok = shapeBody(outIndex, head.m_shapeType, depth);
    // Taken off the path whatever the outcome, so the same shape may appear again in another
    // branch.
    shapePath.pop_back();
    return ok;
}

// The axis selects x, y or z; any other value is refused, not corrected.
bool upAxisValid(int axis) { return axis >= 0 && axis <= 2; }

// Checks what a shape struct refers to, by type. Each case loads a copy, lets the helpers check
// and clear its pointers, and stores it back only once they succeed.
bool Rebuild::shapeBody(size_t outIndex, int shapeType, int depth) {
    // Names are not needed; the importer would read them up to a NUL.
    btCollisionShapeData head = load<btCollisionShapeData>(outIndex);
    head.m_name = nullptr;
    store(outIndex, head);

    switch (shapeType) {
        case CAPSULE_SHAPE_PROXYTYPE:
            return upAxisValid(load<btCapsuleShapeData>(outIndex).m_upAxis) || fail("a capsule without an axis");
        case CONE_SHAPE_PROXYTYPE:
            return upAxisValid(load<btConeShapeData>(outIndex).m_upIndex) || fail("a cone without an axis");
        case CYLINDER_SHAPE_PROXYTYPE:
            return upAxisValid(load<btCylinderShapeData>(outIndex).m_upAxis) || fail("a cylinder without an axis");
        case MULTI_SPHERE_SHAPE_PROXYTYPE: {
            btMultiSphereShapeData s = load<btMultiSphereShapeData>(outIndex);
            if (s.m_localPositionArraySize < 1) return fail("a multi-sphere without spheres");
            size_t spheres = 0;
            if (!array(s.m_localPositionArrayPtr, "btPositionAndRadius", s.m_localPositionArraySize, false, spheres))
                return false;
            store(outIndex, s);
            return true;
        }
        case CONVEX_HULL_SHAPE_PROXYTYPE: {
            btConvexHullShapeData s = load<btConvexHullShapeData>(outIndex);
            const long long n = s.m_numUnscaledPoints;
            if (n > 0 && !s.m_unscaledPointsFloatPtr && !s.m_unscaledPointsDoublePtr)
                return fail("a convex hull without its points");
            size_t points = 0;
            // With n above zero, each point array that is present must hold n points. With n at
            // zero both calls run just to clear the pointers, and a negative n fails in the first.
            if (s.m_unscaledPointsFloatPtr || n <= 0)
                if (!array(s.m_unscaledPointsFloatPtr, "btVector3FloatData", n, false, points)) return false;
            if (s.m_unscaledPointsDoublePtr || n <= 0)
                if (!array(s.m_unscaledPointsDoublePtr, "btVector3DoubleData", n, false, points)) return false;
            store(outIndex, s);
            return true;
        }
        case COMPOUND_SHAPE_PROXYTYPE: {
            btCompoundShapeData s = load<btCompoundShapeData>(outIndex);
            size_t children = 0;
            if (!array(s.m_childShapePtr, "btCompoundShapeChildData", s.m_numChildShapes, true, children)) return false;
            store(outIndex, s);
            // Checking a child can enlarge out, so each child entry is loaded afresh by index. For
            // an empty compound children stays 0, but the loop does not run.
            for (int i = 0; i < s.m_numChildShapes; ++i)
                if (!shape(address(load<btCompoundShapeChildData>(children, i).m_childShape), depth + 1)) return false;
            return true;
        }
        case TRIANGLE_MESH_SHAPE_PROXYTYPE: {
            btTriangleMeshShapeData s = load<btTriangleMeshShapeData>(outIndex);
            dropStoredBvh(s);
            // Works on the mesh struct inside s, so the pointers it clears reach the file only
            // through the store that follows.
            if (!meshInterface(s.m_meshInterface)) return false;
            store(outIndex, s);
            return true;
        }
        case SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE: {
            btScaledTriangleMeshShapeData s = load<btScaledTriangleMeshShapeData>(outIndex);
            btTriangleMeshShapeData& inner = s.m_trimeshShapeData;
            inner.m_collisionShapeData.m_name = nullptr;
            inner.m_collisionShapeData.m_shapeType = SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE;  // as the library writes it
            dropStoredBvh(inner);
            if (!meshInterface(inner.m_meshInterface)) return false;
            store(outIndex, s);
            return true;
        }
        case GIMPACT_SHAPE_PROXYTYPE: {
            btGImpactMeshShapeData s = load<btGImpactMeshShapeData>(outIndex);
            if (s.m_gimpactSubType != CONST_GIMPACT_TRIMESH_SHAPE) return fail("a GImpact shape that is not a mesh");
            if (!meshInterface(s.m_meshInterface)) return false;
            store(outIndex, s);
            return true;
        }
        default:
            return true;  // boxes, spheres and planes refer to nothing
    }
}

// Checks the scaling and every mesh part, writing each corrected part back into its array. Shared
// by the plain, scaled and GImpact mesh shapes.
bool Rebuild::meshInterface(btStridingMeshInterfaceData& mesh) {
    for (int i = 0; i < 3; ++i)
        if (!finiteFloat(mesh.m_scaling.m_floats[i])) return fail("a mesh with an invalid scaling");
    size_t parts = 0;
    if (!array(mesh.m_meshPartsPtr, "btMeshPartData", mesh.m_numMeshParts, true, parts)) return false;
    // The total over all parts, in 64 bits as each part may hold up to the int limit. Parts
    // without triangles are accepted while another part has some.
    long long triangles = 0;
    for (int i = 0; i < mesh.m_numMeshParts; ++i) {
        btMeshPartData part = load<btMeshPartData>(parts, i);
        if (!meshPart(part, triangles)) return false;
        store(parts, part, i);
    }
    // An empty BVH is not something the library's builder is meant for.
    if (triangles == 0) return fail("a mesh without triangles");
    return true;
}

// Checks one index table, if present: count is in elements of T, each holding perElement indices.
// A null pointer passes, because meshPart has already made sure that at least one table exists.
template <class T>
bool Rebuild::indices(T*& pointer, const char* type, long long count, int vertices, int perElement) {
    if (!pointer) return true;
    size_t at = 0;
    if (!array(pointer, type, count, false, at)) return false;
    for (long long e = 0; e < count; ++e) {
        const T element = load<T>(at, e);
        for (int k = 0; k < perElement; ++k) {
            // Shorts are read as unsigned: a stored -1 means vertex 65535 and passes only with at
            // least 65536 vertices.
            long long index = 0;
            if constexpr (std::is_same<T, btIntIndexData>::value)
                index = element.m_value;
            else if constexpr (std::is_same<T, btShortIntIndexData>::value)
                index = static_cast<unsigned short>(element.m_value);
            else if constexpr (std::is_same<T, btShortIntIndexTripletData>::value)
                index = static_cast<unsigned short>(element.m_values[k]);
            else
                index = element.m_values[k];
            // With 8 vertices the valid indices are 0 to 7; with none, every index is refused.
            if (index < 0 || index >= vertices) return fail("a triangle index beyond the vertices");
        }
    }
    return true;
}

bool Rebuild::meshPart(btMeshPartData& part, long long& triangles) {
    // Held in 64 bits so that 3 * nt cannot overflow: a billion triangles need 3,000,000,000
    // indices, more than an int holds.
    const long long nt = part.m_numTriangles;
    const int nv = part.m_numVertices;
    if (nt < 0 || nv < 0) return fail("a mesh part with a negative count");

    if (nv > 0 && !part.m_vertices3f && !part.m_vertices3d) return fail("a mesh part without its vertices");
    // With no vertices this runs only so that array clears the pointer.
    if (part.m_vertices3f || nv == 0) {
        size_t at = 0;
        if (!array(part.m_vertices3f, "btVector3FloatData", nv, false, at)) return false;
        for (int v = 0; part.m_vertices3f && v < nv; ++v) {
            const btVector3FloatData p = load<btVector3FloatData>(at, v);
            for (int k = 0; k < 3; ++k)
                if (!finiteFloat(p.m_floats[k])) return fail("a vertex that is not a number");
        }
    }
    // If both vertex arrays are present, both are checked; doubles must lie in the range of a
    // float as well.
    if (part.m_vertices3d || nv == 0) {
        size_t at = 0;
        if (!array(part.m_vertices3d, "btVector3DoubleData", nv, false, at)) return false;
        for (int v = 0; part.m_vertices3d && v < nv; ++v) {
            const btVector3DoubleData p = load<btVector3DoubleData>(at, v);
            for (int k = 0; k < 3; ++k)
                if (!finiteFloat(p.m_floats[k])) return fail("a vertex that is not a number");
        }
    }

    // Clears index pointers nothing will use, so they cannot lead to chunks missing from the
    // rebuilt file.
    if (nt == 0) {
        part.m_indices32 = nullptr;
        part.m_3indices16 = nullptr;
        part.m_3indices8 = nullptr;
        part.m_indices16 = nullptr;
        return true;
    }
    if (!part.m_indices32 && !part.m_3indices16 && !part.m_3indices8 && !part.m_indices16)
        return fail("a mesh part without its triangles");
    // Every table present is checked, not just the first. For 12 triangles the two plain tables
    // need 36 elements, the two triplet tables 12.
    if (!indices(part.m_indices32, "btIntIndexData", 3 * nt, nv, 1) ||
        !indices(part.m_3indices16, "btShortIntIndexTripletData", nt, nv, 3) ||
        !indices(part.m_3indices8, "btCharIndexTripletData", nt, nv, 3) ||
        !indices(part.m_indices16, "btShortIntIndexData", 3 * nt, nv, 1))
        return false;
    triangles += nt;
    return true;
}

// Writes header, checked chunks and type catalogue in that order. The written addresses are kept,
// so pointers inside the copies still match the chunks they name.
void Rebuild::assemble(btBulletFileCheckResult& result) {
    std::vector<char>& file = result.rebuilt;
    // This build's own header: the version digits of the input could steer
    // the parser into its handling of old, broken files.
    file.assign(headerLength, '\0');
    btDefaultSerializer().writeHeader(reinterpret_cast<unsigned char*>(file.data()));
    auto append = [&file](const void* bytes, size_t n) {
        const char* p = static_cast<const char*>(bytes);
        file.insert(file.end(), p, p + n);
    };
    for (size_t i = 0; i < out.size(); ++i) {
        const OutChunk& c = out[i];
        btChunk head;
        // Only the first shape is listed as a shape: the importer then
        // converts it alone (children through their pointers), and the shape
        // it makes from that chunk is the file's shape.
        head.m_chunkCode = i == 0 ? BT_SHAPE_CODE : BT_ARRAY_CODE;
        head.m_length = static_cast<int>(c.bytes.size());
        head.m_oldPtr = reinterpret_cast<void*>(c.oldPtr);
        head.m_dna_nr = c.dnaNr;
        head.m_number = c.count;
        append(&head, sizeof(head));
        append(c.bytes.data(), c.bytes.size());
    }
    // Marks the end of the part searched below; the catalogue after it contains such markers by
    // right.
    const size_t catalogueAt = file.size();
    const FileChunk& catalogue = chunks[dnaChunk];
    btChunk head;
    head.m_chunkCode = BT_DNA_CODE;
    head.m_length = catalogue.length;
    head.m_oldPtr = reinterpret_cast<void*>(catalogue.oldPtr);
    head.m_dna_nr = catalogue.dnaNr;
    head.m_number = 1;
    append(&head, sizeof(head));
    // The library's own bytes, which readChunks has found equal to those in the input.
    append(dna.bytes(), size_t(dna.size()));

    // The library finds its catalogue by searching the whole file for these
    // markers; checked data that happens to spell one would mislead it.
    static const char* const markers[] = {"DNA1", "SDNA", "REND", "ENDB"};
    // Tries every offset, not only multiples of 4, so it also catches a marker formed across a
    // chunk head and its data.
    for (size_t i = 0; i + 4 <= catalogueAt; ++i)
        for (const char* marker : markers)
            if (std::memcmp(file.data() + i, marker, 4) == 0) {
                fail("data that reads as a block marker");
                return;
            }

    // Fits an int: each input chunk is copied at most once, and run refuses inputs above 2^30
    // bytes. Taken before the padding, which is not counted.
    result.size = static_cast<int>(file.size());
    file.resize(file.size() + markerPadding, '\0');
    // Set only after the marker search, since run takes any other verdict as a failure.
    result.verdict = btBulletFileVerdict::ok;
}

btBulletFileCheckResult Rebuild::run() {
    btBulletFileCheckResult result;
    if (!dna.valid()) {
        result.problem = "this Bullet build's type catalogue is unreadable";
        return result;
    }
    if (size > maxFileSize) {
        result.problem = "too large";
        return result;
    }
    if (!readHeader() || !readChunks()) {
        result.problem = problem;
        return result;
    }
    // Only the first shape chunk is examined, and its outcome is final; shapes after it get into
    // the result only as children reached from it.
    for (const FileChunk& c : chunks) {
        if (c.code != BT_SHAPE_CODE) continue;
        if (!c.oldPtr)
            fail("a shape without an address");
        else if (shape(c.oldPtr, 0))
            assemble(result);
        if (result.verdict != btBulletFileVerdict::ok) {
            result.problem = problem;
            // A failure in the marker search comes after the file was put together, so the
            // unfinished bytes are removed here.
            result.rebuilt.clear();
        }
        return result;
    }
    // A readable file without a shape chunk gets a verdict of its own instead of a problem text.
    result.verdict = btBulletFileVerdict::noShape;
    return result;
}

}  // namespace

// A null pointer counts as an empty input whatever size says, and readHeader then refuses it as
// too short.
btBulletFileCheckResult checkBulletFile(const unsigned char* data, size_t size) {
    if (!data) size = 0;
    Rebuild rebuild(data ? data : reinterpret_cast<const unsigned char*>(""), size);
    return rebuild.run();
}

// Gives -1 for a null or unknown name; otherwise the number that a chunk of this struct carries in
// m_dna_nr.
int bulletStructIndex(const char* name) { return name ? TypeCatalogue::memory().structIndex(name) : -1; }
