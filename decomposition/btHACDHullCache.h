#pragma once
// Decompositions kept on disk between runs of the program, and hull sets
// computed ahead (on other threads) for the constructor to take.
//
// An entry is keyed by an xxHash of the mesh exactly as the decomposition
// reads it (so the model's bytes and every fitting applied to them count),
// of every decomposition parameter and of the pipeline's version. Entries
// are written atomically (a temporary file renamed into place); a stale,
// truncated or corrupt one is reported with one line and ignored, and the
// decomposition is computed again and rewritten. A folder that cannot be
// created or written means no cache, never an error.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "decomposition/btHACDHullSet.h"

class btStridingMeshInterface;
struct btHACDCompoundShapeParams;

class btHACDHullCache {
public:
    // $XDG_CACHE_HOME/quorvel/hulls (an absolute XDG_CACHE_HOME only), else
    // $HOME/.cache/quorvel/hulls; empty when neither is set.
    static std::string userCacheFolder();

    // Entries live in `folder`, created when first written to.
    explicit btHACDHullCache(std::string folder);

    static std::uint64_t keyFor(const btStridingMeshInterface& meshInterface, const btHACDCompoundShapeParams& params);

    // Decompositions with a side effect a hull set does not repeat (HACD's
    // VRML view) or with no mesh are never cached.
    static bool cacheable(const btHACDCompoundShapeParams& params);

    // True and `out` filled when a sound entry for `key` exists.
    bool load(std::uint64_t key, btHACDHullSet& out) const;
    // Quietly does nothing when the folder cannot be written.
    void store(std::uint64_t key, const btHACDHullSet& hulls) const;

    std::string entryPath(std::uint64_t key) const;
    const std::string& folderPath() const { return folder; }

    // The cache every btHACDCompoundShape consults; null (the default) = none.
    static btHACDHullCache* active;

    // Hull sets computed ahead of the build; each is taken once. Safe to
    // call from any thread.
    static void offerReady(std::uint64_t key, btHACDHullSet hulls);
    static bool takeReady(std::uint64_t key, btHACDHullSet& out);
    static void clearReady();

private:
    std::string folder;
    static std::mutex readyMutex;
    static std::unordered_multimap<std::uint64_t, btHACDHullSet> ready;
};
