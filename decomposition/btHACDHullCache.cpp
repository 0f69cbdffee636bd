/*
 * Keeps computed hull sets so that the same mesh with the same settings need not be decomposed
 * twice. keyFor hashes both into a 64-bit key that addresses two stores: an in-memory table,
 * shared under a mutex, which offerReady fills and takeReady empties, and a folder with one file
 * per key. The btHACDCompoundShape constructor asks the table first, then load, and on a miss
 * computes the set and hands it to store. load checks an entry's size, version, key and checksum
 * before parsing it, and a bad entry counts as a miss.
 */
#include "decomposition/btHACDHullCache.h"

#include <BulletCollision/CollisionShapes/btConcaveShape.h>
#include <BulletCollision/CollisionShapes/btStridingMeshInterface.h>
#include <hacdVersion.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "decomposition/btHACDCompoundShape.h"
#include "mesh/ModelMessages.h"

// The btHACDCompoundShape constructor reads this pointer and takes null as "no disk cache"; the
// ready table works without it.
btHACDHullCache* btHACDHullCache::active = nullptr;
std::mutex btHACDHullCache::readyMutex;
// A multimap, because two equal shapes have the same key: each takeReady consumes one set, so two
// offers serve two constructions.
std::unordered_multimap<std::uint64_t, btHACDHullSet> btHACDHullCache::ready;

namespace {

// Raise when the pipeline, its simplification or the file layout change:
// older entries then no longer match and are rebuilt.
const std::uint32_t formatVersion = 1;
// Eight bytes without a terminating zero, so it must be written and compared with sizeof, not as a
// C string.
const char magic[8] = {'Q', 'V', 'H', 'U', 'L', 'L', 'S', '\n'};

// Owns its XXH3 state, which the destructor frees; a copy would free the same state twice, hence
// the deleted copy operations.
class Hasher {
public:
    Hasher() : state(XXH3_createState()) { XXH3_64bits_reset(state); }
    ~Hasher() { XXH3_freeState(state); }
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;
    void bytes(const void* data, std::size_t size) { XXH3_64bits_update(state, data, size); }
    // Hashes the object's raw bytes, so T must have no padding or pointers inside; strings and
    // lists go through the methods below.
    template <typename T>
    void value(const T& v) {
        bytes(&v, sizeof v);
    }
    void text(const std::string& s) {
        // The length goes in first so that neighbouring fields cannot run together: "ab" then "c"
        // hashes other bytes than "a" then "bc".
        value(s.size());
        bytes(s.data(), s.size());
    }
    void list(const std::vector<int>& v) {
        value(v.size());
        for (int x : v) value(x);
    }
    void vector(const btVector3& v) {
        // Takes x, y and z one by one, leaving out the fourth component that btVector3 stores but
        // the settings do not use.
        for (int a = 0; a < 3; ++a) value(v[a]);
    }
    std::uint64_t digest() const { return XXH3_64bits_digest(state); }

private:
    XXH3_state_t* state;
};

// A setting that affects the hulls or their messages must be hashed here; otherwise changing it
// would still find the entry made with the old value.
void hashParams(Hasher& h, const btHACDCompoundShapeParams& p) {
    h.value(p.minNumClusters);
    h.value(p.maxVerticesPerHull);
    h.value(p.maxConcavity);
    h.value(p.addExtraDistPoints);
    h.value(p.addFacesPoints);
    h.value(p.compacityWeight);
    h.value(p.volumeWeight);
    h.text(p.hacdOutputPath);
    h.value(p.maxConnectDistance);
    h.value(p.targetTrianglesDecimatedMesh);
    // Part of the key because the messages are stored with the hulls, and this flag decides which
    // messages there are.
    h.value(p.verbose);
    h.value(p.hacdScale);
    h.value(p.smallClusterThreshold);
    h.value(p.heapChunkSize);
    h.list(p.subPartSelection);
    h.value(p.perSubPart);
    h.list(p.perSubPartMinNumClusters);
    h.list(p.perSubPartMaxVerticesPerHull);
    h.value(p.removeDuplicateVertices);
    h.value(p.decimate);
    h.value(p.decimationFactor);
    h.value(p.centerMesh);
    h.vector(p.meshTranslation);
    h.vector(p.meshScaling);
    // bcsOutputPath is left out: the file is written from the compound,
    // whichever way its hulls came.
    h.value(p.hullMargin);
    h.value(p.reduceHullVertices);
    h.value(p.polyhedralFeatures);
    h.value(p.shrinkHullsByMargin);
    h.value(p.centerHullsAtCentroid);
    h.value(p.keepHullInfo);
    h.value(p.noChildShapes);
}

// Every vertex and index as the decomposition reads them, whatever the
// stride, and which sub-parts share a vertex array (that changes gathering).
void hashMesh(Hasher& h, const btStridingMeshInterface& mi) {
    const int numSubParts = mi.getNumSubParts();
    h.value(numSubParts);
    std::vector<const unsigned char*> bases;
    for (int k = 0; k < numSubParts; ++k) {
        const unsigned char* vertexBase = nullptr;
        const unsigned char* indexBase = nullptr;
        int numVerts = 0, vertexStride = 0, indexStride = 0, numFaces = 0;
        PHY_ScalarType vertexType = PHY_FLOAT, indexType = PHY_INTEGER;
        mi.getLockedReadOnlyVertexIndexBase(&vertexBase, numVerts, vertexType, vertexStride, &indexBase, indexStride,
                                            numFaces, indexType, k);
        // A missing array counts as empty, which also keeps the loops below from reading through a
        // null base.
        if (!vertexBase || numVerts < 0) numVerts = 0;
        if (!indexBase || numFaces < 0) numFaces = 0;
        // Addresses differ from run to run, so sharing is recorded by index instead: vertex bases
        // A, B, A give -1, -1, 0.
        int sharedWith = -1;
        for (int j = 0; j < k && vertexBase; ++j)
            if (bases[j] == vertexBase) sharedWith = j;
        bases.push_back(vertexBase);
        h.value(sharedWith);
        h.value(int(vertexType));
        h.value(numVerts);
        // Just the three coordinates of each vertex are hashed, so padding between vertices does
        // not affect the key. For vertex types other than float and double, only the type and the
        // count go in.
        const std::size_t component = vertexType == PHY_DOUBLE ? sizeof(double) : sizeof(float);
        if (vertexType == PHY_FLOAT || vertexType == PHY_DOUBLE)
            for (int v = 0; v < numVerts; ++v)
                h.bytes(vertexBase + static_cast<std::ptrdiff_t>(v) * vertexStride, 3 * component);
        h.value(int(indexType));
        h.value(numFaces);
        // Bytes per index: 2 for short, 1 for unsigned char, 4 otherwise. A triangle of short
        // indices thus adds 6 bytes, whatever the stride.
        const std::size_t index = indexType == PHY_SHORT ? 2 : indexType == PHY_UCHAR ? 1 : 4;
        for (int f = 0; f < numFaces; ++f)
            h.bytes(indexBase + static_cast<std::ptrdiff_t>(f) * indexStride, 3 * index);
        mi.unLockReadOnlyVertexBase(k);
    }
}

// Bounded reader over an entry's payload: every count is checked against
// what is left before anything is allocated.
struct Reader {
    const unsigned char* at;
    const unsigned char* end;
    bool ok = true;
    template <typename T>
    T take() {
        // On a short read the result is zero, the position stays and ok turns false for good, so a
        // caller may take several values and check once afterwards.
        T v{};
        if (std::size_t(end - at) < sizeof v) {
            ok = false;
            return v;
        }
        std::memcpy(&v, at, sizeof v);
        at += sizeof v;
        return v;
    }
    bool fits(std::uint64_t count, std::size_t each) const {
        // Dividing what is left, instead of multiplying the count, cannot overflow on a huge
        // count: with 100 bytes left and 12 per item, at most 8 fit.
        return ok && each > 0 && count <= std::uint64_t(end - at) / each;
    }
};

// Writes the value in the machine's own byte order, the counterpart of Reader::take; the type
// written must match the type taken.
template <typename T>
void put(std::string& out, const T& v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// The order and the fixed-width types here must match deserialize exactly. The set's complete flag
// is not written, since store refuses incomplete sets.
std::string serialize(const btHACDHullSet& set) {
    std::string out;
    put(out, std::uint64_t(set.messages.size()));
    out += set.messages;
    put(out, std::uint64_t(set.hulls.size()));
    for (const btHACDHull& hull : set.hulls) {
        put(out, std::int32_t(hull.subPartIndex));
        put(out, std::uint64_t(hull.points.size()));
        for (const btVector3& p : hull.points)
            for (int a = 0; a < 3; ++a) put(out, float(p[a]));
        put(out, std::uint64_t(hull.triangles.size()));
        for (int t : hull.triangles) put(out, std::int32_t(t));
    }
    return out;
}

// Returns false at the first inconsistency and may leave the set half filled, so the caller passes
// a scratch set.
bool deserialize(Reader r, btHACDHullSet& set) {
    const std::uint64_t messageSize = r.take<std::uint64_t>();
    if (!r.fits(messageSize, 1)) return false;
    set.messages.assign(reinterpret_cast<const char*>(r.at), messageSize);
    r.at += messageSize;
    const std::uint64_t numHulls = r.take<std::uint64_t>();
    // Even an empty hull takes 20 bytes: the sub-part index (4) and two counts (8 each). This
    // bounds the resize below by the size of the file.
    if (!r.fits(numHulls, 4 + 8 + 8)) return false;
    set.hulls.resize(numHulls);
    for (btHACDHull& hull : set.hulls) {
        hull.subPartIndex = r.take<std::int32_t>();
        const std::uint64_t numPoints = r.take<std::uint64_t>();
        if (!r.fits(numPoints, 3 * sizeof(float))) return false;
        hull.points.resize(numPoints);
        for (btVector3& p : hull.points) {
            const float x = r.take<float>(), y = r.take<float>(), z = r.take<float>();
            p.setValue(x, y, z);
        }
        const std::uint64_t numIndices = r.take<std::uint64_t>();
        if (!r.fits(numIndices, sizeof(std::int32_t)) || numIndices % 3 != 0) return false;
        hull.triangles.resize(numIndices);
        for (int& t : hull.triangles) {
            t = r.take<std::int32_t>();
            // addHull indexes the points with these values without checking them, so an index
            // outside the hull's own points rejects the entry.
            if (t < 0 || std::uint64_t(t) >= numPoints) return false;
        }
    }
    // Bytes left over mean that writer and reader disagree on the layout, so they fail the entry
    // as well.
    return r.ok && r.at == r.end;
}

// mkdir -p with private folders.
bool makeFolders(const std::string& path) {
    // Starting at 1 skips the leading slash: "/a/b" makes "/a" at 2 and "/a/b" at 4.
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // EEXIST above is also reported for a plain file of that name, so the final path is checked to
    // be a folder.
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// A relative XDG_CACHE_HOME is passed over in favour of HOME. With neither usable the result is
// empty, and with an empty folder load and store do nothing.
std::string btHACDHullCache::userCacheFolder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/quorvel/hulls";
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') return std::string(home) + "/.cache/quorvel/hulls";
    return std::string();
}

btHACDHullCache::btHACDHullCache(std::string folderPath) : folder(std::move(folderPath)) {}

std::uint64_t btHACDHullCache::keyFor(const btStridingMeshInterface& meshInterface,
                                      const btHACDCompoundShapeParams& params) {
    Hasher h;
    h.value(formatVersion);
    h.value(int(HACD_VERSION_MAJOR * 100 + HACD_VERSION_MINOR));
    // The triangle limit decides whether HACD gets a simplified copy, so a different limit can
    // give different hulls for the same mesh.
    h.value(btHACDCompoundShape::simplifyAboveTriangles);
    hashParams(h, params);
    hashMesh(h, meshInterface);
    return h.digest();
}

// HACD's own output file is written during the run itself; hulls loaded from disk would skip the
// run and leave that file unwritten.
bool btHACDHullCache::cacheable(const btHACDCompoundShapeParams& params) { return params.hacdOutputPath.empty(); }

std::string btHACDHullCache::entryPath(std::uint64_t key) const {
    char name[32];
    // The key is padded to 16 hex digits: 255 becomes "00000000000000ff.hulls", 22 characters plus
    // the terminator.
    std::snprintf(name, sizeof name, "%016llx.hulls", static_cast<unsigned long long>(key));
    return folder + "/" + name;
}

bool btHACDHullCache::load(std::uint64_t key, btHACDHullSet& out) const {
    if (folder.empty()) return false;
    const std::string path = entryPath(key);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // No file is the ordinary miss and is not reported, unlike an unusable entry.
    if (!file) return false;
    std::vector<unsigned char> data;
    unsigned char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) data.insert(data.end(), buffer, buffer + n);
    std::fclose(file);

    const char* problem = nullptr;
    Reader r{data.data(), data.data() + data.size()};
    // Magic, version, key and payload size make 28 bytes; with the checksum at the end, a file
    // under 36 bytes cannot be an entry. The size check below also keeps the later subtractions
    // from wrapping round.
    const std::size_t header = sizeof magic + 4 + 8 + 8;
    if (data.size() < header + 8) {
        problem = "truncated";
    } else if (std::memcmp(data.data(), magic, sizeof magic) != 0) {
        problem = "corrupt";
    } else {
        r.at += sizeof magic;
        const std::uint32_t version = r.take<std::uint32_t>();
        const std::uint64_t storedKey = r.take<std::uint64_t>();
        const std::uint64_t payloadSize = r.take<std::uint64_t>();
        if (version != formatVersion || storedKey != key) {
            problem = "stale";
        } else if (payloadSize > data.size() - header - 8) {
            problem = "truncated";
        } else if (payloadSize != data.size() - header - 8) {
            problem = "corrupt";
        } else {
            std::uint64_t checksum;
            // Copied out because the payload can have any length, so the checksum need not be
            // aligned.
            std::memcpy(&checksum, data.data() + header + payloadSize, sizeof checksum);
            if (checksum != XXH3_64bits(data.data() + header, payloadSize)) {
                problem = "corrupt";
            } else {
                // Parsed into a local set so that out stays untouched unless the whole entry is
                // good.
                btHACDHullSet set;
                if (!deserialize(Reader{data.data() + header, data.data() + header + payloadSize}, set))
                    problem = "corrupt";
                else
                    out = std::move(set);
            }
        }
    }
    if (problem) ModelMessages::print("Decomposition cache: ignoring %s entry \"%s\"; decomposing again.\n", problem, path.c_str());
    return problem == nullptr;
}

void btHACDHullCache::store(std::uint64_t key, const btHACDHullSet& hulls) const {
    // Incomplete sets are not kept, so a failed decomposition is tried again next time. Failures
    // in this method are silent: the caller already has its hulls.
    if (folder.empty() || !hulls.complete || !makeFolders(folder)) return;
    const std::string payload = serialize(hulls);
    std::string data(magic, sizeof magic);
    put(data, formatVersion);
    put(data, key);
    put(data, std::uint64_t(payload.size()));
    data += payload;
    put(data, std::uint64_t(XXH3_64bits(payload.data(), payload.size())));

    // A reader never sees a half-written entry: it is renamed into place
    // whole. The temporary name is unique to this process and call.
    static std::atomic<unsigned> counter{0};
    const std::string path = entryPath(key);
    const std::string temporary =
        path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1));
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return;
    bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    // Each call stands before "&& written" so that it runs even after an earlier failure; the file
    // must be closed in any case.
    written = std::fflush(file) == 0 && written;
    // The data is flushed to disk before the rename, so that a crash does not leave the final name
    // on an entry whose contents were never written.
    written = ::fsync(::fileno(file)) == 0 && written;
    written = std::fclose(file) == 0 && written;
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) std::remove(temporary.c_str());
}

void btHACDHullCache::offerReady(std::uint64_t key, btHACDHullSet hulls) {
    std::lock_guard<std::mutex> lock(readyMutex);
    ready.emplace(key, std::move(hulls));
}

// Moves the set out and erases it under one lock, so two threads asking for the same key cannot
// get the same set.
bool btHACDHullCache::takeReady(std::uint64_t key, btHACDHullSet& out) {
    std::lock_guard<std::mutex> lock(readyMutex);
    auto found = ready.find(key);
    if (found == ready.end()) return false;
    out = std::move(found->second);
    ready.erase(found);
    return true;
}

// Drops the offered sets that no construction has taken.
void btHACDHullCache::clearReady() {
    std::lock_guard<std::mutex> lock(readyMutex);
    ready.clear();
}
