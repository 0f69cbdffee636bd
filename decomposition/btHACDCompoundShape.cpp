#include "decomposition/btHACDCompoundShape.h"

#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btShapeHull.h>
#include <BulletCollision/CollisionShapes/btStridingMeshInterface.h>
#include <LinearMath/btGeometryUtil.h>
#include <LinearMath/btSerializer.h>
#include <hacdHACD.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "decomposition/btHACDHullCache.h"
#include "decomposition/btHACDInputMesh.h"
#include "decomposition/btHACDMeshSimplifier.h"

namespace {

// Messages of one computation, kept in its hull set.
void say(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void say(std::string& out, const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n > 0) out.append(line, std::min<size_t>(size_t(n), sizeof line - 1));
}

// HACD's callback carries no user data: each thread's run is found here.
struct RunContext {
    std::string* messages = nullptr;  // verbose: HACD's messages go here
    std::atomic<float>* progress = nullptr;
    float from = 0, span = 1;  // this run's share of the whole computation
    double graphSize = 0;      // clusters when merging starts (one per triangle)
    double targetClusters = 1;
};
thread_local RunContext currentRun;

// HACD reports its dual graph triangle by triangle (progress = the index,
// the second value = the count), then its cluster merging, the long part,
// with the clusters left as the last value; other messages carry 0. The
// late merges of big clusters cost the most, so the merging is shown on a
// logarithmic scale of the clusters left. The graph counts for a tenth.
bool onHacdProgress(const char* message, double progress, double second, size_t clusters) {
    if (message && currentRun.messages) {
        // The text outlives the run: it is not kept in what Compute allocates.
        const btHACDCompoundShape::RunHooks& hooks = btHACDCompoundShape::runHooks;
        if (hooks.computeEnded) hooks.computeEnded();
        currentRun.messages->append(message);
        if (hooks.computeStarts) hooks.computeStarts();
    }
    if (!currentRun.progress) return true;
    float share;
    const double n = currentRun.graphSize, k = currentRun.targetClusters;
    if (message && std::strstr(message, "InitializeDualGraph") && second > 0)
        share = float(0.1 * std::min(1.0, progress / second));
    else if (progress > 0 && progress <= 100 && n > k && clusters > 0)
        share = float(0.1 + 0.9 * std::min(1.0, std::max(0.0, 1 - std::log(std::max(double(clusters), k) / k) /
                                                                          std::log(n / k))));
    else
        return true;
    const float value = currentRun.from + currentRun.span * share;
    if (value > currentRun.progress->load(std::memory_order_relaxed))
        currentRun.progress->store(value, std::memory_order_relaxed);
    return true;
}

// Messages about one sub-part carry its index; whole-mesh ones do not.
void sayPrefix(std::string& out, int subPartIndex) {
    if (subPartIndex >= 0) say(out, "Subpart: %1d. ", subPartIndex);
}

int overrideFor(const std::vector<int>& table, int subPartIndex, int minimum, int fallback) {
    if (subPartIndex >= 0 && subPartIndex < static_cast<int>(table.size()) && table[subPartIndex] >= minimum)
        return table[subPartIndex];
    return fallback;
}

// Prepares gathered points for HACD: moves them, removes what HACD cannot
// take and welds; bad input is reported, the weld result only when verbose.
void prepare(btHACDInputMesh& mesh, int subPartIndex, const double center[3], double tolerance,
             const btHACDCompoundShapeParams& params, std::string& out) {
    if (mesh.droppedTriangles > 0) {
        sayPrefix(out, subPartIndex);
        say(out, "Ignoring %1d triangles with vertex indices outside their vertex array.\n", mesh.droppedTriangles);
    }
    mesh.transform(params.centerMesh, center, params.meshTranslation, params.meshScaling);
    const int nonFinite = mesh.removeNonFinitePoints();
    if (nonFinite > 0) {
        sayPrefix(out, subPartIndex);
        say(out, "Ignoring %1d vertices with non-finite coordinates and the triangles using them.\n", nonFinite);
    }
    // Far above the limit the weld (seconds for a million points) is left
    // out: the simplification merges coincident vertices all the same.
    const size_t original = mesh.triangles.size();
    const size_t limit = size_t(btHACDCompoundShape::simplifyAboveTriangles);
    if ((params.removeDuplicateVertices || params.decimate) && original <= 4 * limit) {
        mesh.weld(tolerance);
        if (params.verbose) {
            sayPrefix(out, subPartIndex);
            say(out, "Numverts: %1d NumTriangles: %1d (%s)\n", static_cast<int>(mesh.points.size()),
                static_cast<int>(mesh.triangles.size()),
                params.decimate ? "after mesh decimation" : "after duplicated vertices removal");
        }
    }
    if (mesh.triangles.size() > limit) {
        const int cells = btHACDMeshSimplifier::simplify(mesh, limit);
        sayPrefix(out, subPartIndex);
        say(out, "Decomposing a simplified copy: %zu triangles are too many for HACD, %zu left after merging the "
                 "vertices in each cell of a %d x %d x %d grid.\n",
            original, mesh.triangles.size(), cells, cells, cells);
    }
}

// One HACD run on prepared points; the hulls found are appended to `set`.
void runHacd(btHACDInputMesh& mesh, int subPartIndex, const btHACDCompoundShapeParams& params, btHACDHullSet& set) {
    std::string& out = set.messages;
    // HACD crashes or never returns on an empty mesh: such a run finds nothing.
    if (mesh.points.empty() || mesh.triangles.empty()) {
        if (params.verbose) {
            sayPrefix(out, subPartIndex);
            say(out, "Nothing to decompose: no triangles left.\n");
        }
        return;
    }
    const int numClusters =
        std::max(1, overrideFor(params.perSubPartMinNumClusters, subPartIndex, 1, params.minNumClusters));
    const int maxVertices =
        std::max(0, overrideFor(params.perSubPartMaxVerticesPerHull, subPartIndex, 0, params.maxVerticesPerHull));

    const btHACDCompoundShape::RunHooks& hooks = btHACDCompoundShape::runHooks;
    // Declared before the instance: it ends after the instance is deleted.
    struct RunEnd {
        void (*told)();
        ~RunEnd() {
            if (told) told();
        }
    } runEnd{hooks.instanceGone};
    std::unique_ptr<HACD::HACD> hacd;
    try {
        hacd.reset(new (std::nothrow) HACD::HACD());
    } catch (const std::bad_alloc&) {
    }
    if (!hacd) {
        say(out, "CRITICAL ERROR: creation of HACD instance failed.\n");
        set.complete = false;
        return;
    }
    hacd->SetPoints(mesh.points.data());
    hacd->SetNPoints(mesh.points.size());
    hacd->SetTriangles(mesh.triangles.data());
    hacd->SetNTriangles(mesh.triangles.size());
    hacd->SetCompacityWeight(params.compacityWeight);
    hacd->SetVolumeWeight(params.volumeWeight);
    hacd->SetNClusters(static_cast<size_t>(numClusters));
    hacd->SetNVerticesPerCH(static_cast<size_t>(maxVertices));
    hacd->SetConcavity(params.maxConcavity);
    hacd->SetAddExtraDistPoints(params.addExtraDistPoints);
    hacd->SetConnectDist(params.maxConnectDistance);
    hacd->SetAddFacesPoints(params.addFacesPoints);
    currentRun.graphSize = double(mesh.triangles.size());
    currentRun.targetClusters = double(numClusters);
    // The callback only reports; it does not change the result.
    hacd->SetCallBack(params.verbose || currentRun.progress ? onHacdProgress : nullptr);
    hacd->SetScaleFactor(params.hacdScale);

    std::vector<HACD::Vec3<HACD::Real>> hullPoints;
    std::vector<HACD::Vec3<long>> hullTriangles;
    try {
        bool computed;
        {
            struct ComputeEnd {
                void (*told)();
                ~ComputeEnd() {
                    if (told) told();
                }
            } computeEnd{hooks.computeEnded};
            if (hooks.computeStarts) hooks.computeStarts();
            computed = hacd->Compute(maxVertices == 0, false);
        }
        if (!computed) {
            sayPrefix(out, subPartIndex);
            say(out, "ERROR: HACD decomposition failed.\n");
            set.complete = false;
            return;
        }
        if (subPartIndex < 0 && !params.hacdOutputPath.empty() && !hacd->Save(params.hacdOutputPath.c_str(), false, -1))
            say(out, "ERROR: I can't save the HACD output to: \"%s\"\n", params.hacdOutputPath.c_str());

        const size_t numHulls = hacd->GetNClusters();
        for (size_t i = 0; i < numHulls; ++i) {
            hullPoints.resize(hacd->GetNPointsCH(i));
            hullTriangles.resize(hacd->GetNTrianglesCH(i));
            // An empty hull would make a child without a support point.
            if (hullPoints.empty() || !hacd->GetCH(i, hullPoints.data(), hullTriangles.data())) continue;

            btHACDHull hull;
            hull.subPartIndex = subPartIndex;
            for (const auto& p : hullPoints)
                hull.points.push_back(btVector3(btScalar(p.X()), btScalar(p.Y()), btScalar(p.Z())));
            const long n = static_cast<long>(hull.points.size());
            for (const auto& t : hullTriangles) {
                if (t.X() < 0 || t.Y() < 0 || t.Z() < 0 || t.X() >= n || t.Y() >= n || t.Z() >= n) continue;
                hull.triangles.push_back(static_cast<int>(t.X()));
                hull.triangles.push_back(static_cast<int>(t.Y()));
                hull.triangles.push_back(static_cast<int>(t.Z()));
            }
            set.hulls.push_back(std::move(hull));
        }
    } catch (const std::bad_alloc&) {
        sayPrefix(out, subPartIndex);
        say(out, "ERROR: HACD decomposition failed.\n");
        set.complete = false;
    }
}

}  // namespace

// Measured (bench section 6c): HACD on 1,000 triangles of a torus with face
// points takes 3 s, on 4,000 32 s; the shipped models have up to 1,096.
int btHACDCompoundShape::simplifyAboveTriangles = 4000;
std::atomic<int> btHACDCompoundShape::computedByConstructor{0};
btHACDCompoundShape::RunHooks btHACDCompoundShape::runHooks;

btHACDHullSet btHACDCompoundShape::computeHulls(const btStridingMeshInterface& meshInterface,
                                                const btHACDCompoundShapeParams& params,
                                                std::atomic<float>* progress) {
    btHACDHullSet set;
    std::string& out = set.messages;
    double center[3] = {0, 0, 0}, halfExtents[3] = {0, 0, 0};
    if (params.decimate || params.centerMesh) btHACDInputMesh::computeBounds(meshInterface, center, halfExtents);
    const double tolerance =
        btHACDInputMesh::weldingTolerance(params.decimate, params.decimationFactor, halfExtents, params.meshScaling);

    const int numSubParts = meshInterface.getNumSubParts();
    if (params.verbose) say(out, "NumSubmeshes: %1d\n", numSubParts);

    currentRun = RunContext();
    currentRun.messages = params.verbose ? &out : nullptr;
    currentRun.progress = progress;
    btHACDInputMesh mesh;
    if (params.perSubPart) {
        btHACDSubPartSelection selected(params.subPartSelection);
        for (int k = 0; k < numSubParts; ++k) {
            if (!selected.take(k)) continue;
            mesh.readSubPart(meshInterface, k);
            if (params.verbose)
                say(out, "Subpart: %1d. Numverts: %1d NumTriangles: %1d (From btStridingMeshInterface)\n", k,
                    static_cast<int>(mesh.points.size()), static_cast<int>(mesh.triangles.size()));
            prepare(mesh, k, center, tolerance, params, out);
            currentRun.from = float(k) / float(numSubParts);
            currentRun.span = 1.0f / float(numSubParts);
            runHacd(mesh, k, params, set);
        }
    } else {
        mesh.gatherSubParts(meshInterface, params.subPartSelection);
        if (params.verbose)
            say(out, "Numverts: %1d NumTriangles: %1d (from btStridingMeshInterface)\n",
                static_cast<int>(mesh.points.size()), static_cast<int>(mesh.triangles.size()));
        prepare(mesh, -1, center, tolerance, params, out);
        runHacd(mesh, -1, params, set);
    }
    currentRun = RunContext();
    if (progress) progress->store(1.0f, std::memory_order_relaxed);
    return set;
}

btHACDCompoundShape::btHACDCompoundShape(const btStridingMeshInterface* meshInterface,
                                         const btHACDCompoundShapeParams& params)
    : btCompoundShape(true) {
    submeshIndexOfChildShapes.clear();
    if (!meshInterface) return;
    const std::clock_t startTime = std::clock();

    // Hulls computed ahead of the build, else from the cache, else now.
    btHACDHullCache* cache = btHACDHullCache::cacheable(params) ? btHACDHullCache::active : nullptr;
    btHACDHullSet set;
    const std::uint64_t key = btHACDHullCache::keyFor(*meshInterface, params);
    if (!btHACDHullCache::takeReady(key, set) && !(cache && cache->load(key, set))) {
        set = computeHulls(*meshInterface, params);
        ++computedByConstructor;
        if (cache) cache->store(key, set);
    }
    std::fputs(set.messages.c_str(), stdout);

    for (const btHACDHull& hull : set.hulls) {
        if (!params.noChildShapes || params.keepHullInfo)
            addHull(hull.points, hull.triangles, hull.subPartIndex, params);
        if (params.perSubPart) submeshIndexOfChildShapes.push_back(hull.subPartIndex);
    }
    if (params.keepHullInfo) updateVolumeFractions();
    if (params.perSubPart)
        for (int j = 0; j < submeshIndexOfChildShapes.size(); ++j)
            std::printf("submeshIndexOfChildShapes[%1d]\t=\t%1d;\n", j, submeshIndexOfChildShapes[j]);

    if (!params.bcsOutputPath.empty() && getNumChildShapes() > 0) writeBcsFile(params.bcsOutputPath, params.verbose);

    const std::clock_t endTime = std::clock();
    if (params.verbose)
        std::printf("Operation performed in %d seconds.\n", static_cast<int>((endTime - startTime) / CLOCKS_PER_SEC));
}

btHACDCompoundShape::~btHACDCompoundShape() {
    // The child hulls belong to whoever disposes of the compound.
    hullInfos.clear();
    submeshIndexOfChildShapes.clear();
}

const char* btHACDCompoundShape::getName() const { return "btHACDCompoundShape"; }

void btHACDCompoundShape::addHull(const std::vector<btVector3>& points, const std::vector<int>& hullTriangles,
                                  int subPartIndex, const btHACDCompoundShapeParams& params) {
    btVector3 lo = points[0], hi = points[0];
    for (const btVector3& p : points) {
        lo.setMin(p);
        hi.setMax(p);
    }
    const btVector3 aabbCenter = (lo + hi) * btScalar(0.5);
    const btVector3 aabbHalfExtents = (hi - lo) * btScalar(0.5);

    float volume = 0;
    btVector3 centroid(0, 0, 0);
    if (params.centerHullsAtCentroid || params.keepHullInfo) {
        // Sum over the faces of the tetrahedra they span with the origin:
        // d = a.(b x c) is six times the signed volume of each.
        double sixVolume = 0, moment[3] = {0, 0, 0};
        for (size_t t = 0; t + 2 < hullTriangles.size(); t += 3) {
            const btVector3& a = points[hullTriangles[t]];
            const btVector3& b = points[hullTriangles[t + 1]];
            const btVector3& c = points[hullTriangles[t + 2]];
            const double d = a.dot(b.cross(c));
            sixVolume += d;
            for (int k = 0; k < 3; ++k) moment[k] += d * (double(a[k]) + b[k] + c[k]);
        }
        volume = float(sixVolume / 6);
        // A flat hull has no volume centroid; its box centre stands in.
        if (sixVolume != 0 && std::isfinite(sixVolume))
            centroid.setValue(btScalar(moment[0] / (4 * sixVolume)), btScalar(moment[1] / (4 * sixVolume)),
                              btScalar(moment[2] / (4 * sixVolume)));
        else
            centroid = aabbCenter;
    }
    const btVector3 center = params.centerHullsAtCentroid ? centroid : aabbCenter;

    btAlignedObjectArray<btVector3> vertices;
    vertices.reserve(static_cast<int>(points.size()));
    for (const btVector3& p : points) {
        btVector3 v = p - center;
        v.setW(0);
        vertices.push_back(v);
    }

    if (!params.noChildShapes) {
        const btScalar margin = params.hullMargin;
        btAlignedObjectArray<btVector3> shrunk;
        if (params.shrinkHullsByMargin) {
            btAlignedObjectArray<btVector3> planes;
            btGeometryUtil::getPlaneEquationsFromVertices(vertices, planes);
            for (int i = 0; i < planes.size(); ++i) planes[i][3] += margin;
            btGeometryUtil::getVerticesFromPlaneEquations(planes, shrunk);
        }
        // A hull thinner than twice the margin (a flat one above all) has
        // nothing left after shrinking: it keeps its own vertices.
        const btAlignedObjectArray<btVector3>& source = shrunk.size() > 0 ? shrunk : vertices;
        btConvexHullShape* child = new btConvexHullShape(&source[0][0], source.size(), sizeof(btVector3));
        child->setMargin(margin);
        if (params.reduceHullVertices) {
            btShapeHull reduced(child);
            if (reduced.buildHull(margin) && reduced.numVertices() > 0 &&
                reduced.numVertices() < static_cast<int>(points.size())) {
                btConvexHullShape* smaller =
                    new btConvexHullShape(&reduced.getVertexPointer()[0][0], reduced.numVertices(), sizeof(btVector3));
                smaller->setMargin(margin);
                delete child;
                child = smaller;
            }
        }
        if (params.polyhedralFeatures) child->initializePolyhedralFeatures(0);
        addChildShape(btTransform(btMatrix3x3::getIdentity(), center), child);
    }

    if (params.keepHullInfo) {
        hullInfos.push_back(HACDHullInfo());
        HACDHullInfo& info = hullInfos[hullInfos.size() - 1];
        info.vertices = vertices;
        for (int index : hullTriangles) info.triangles.push_back(index);
        info.center = center;
        info.centeredAtCentroid = params.centerHullsAtCentroid;
        info.volume = volume;
        info.volumeFraction = 0;
        info.subPartIndex = subPartIndex;
        info.aabbHalfExtents = aabbHalfExtents;
        info.aabbCenter = aabbCenter;
        info.centroid = centroid;
    }
}

void btHACDCompoundShape::updateVolumeFractions() {
    double total = 0;
    for (int i = 0; i < hullInfos.size(); ++i) total += hullInfos[i].volume;
    for (int i = 0; i < hullInfos.size(); ++i)
        hullInfos[i].volumeFraction = total != 0 ? float(hullInfos[i].volume / total) : 0.0f;
}

void btHACDCompoundShape::writeBcsFile(const std::string& path, bool verbose) {
    btDefaultSerializer serializer;
    serializer.startSerialization();
    serializeSingleShape(&serializer);
    serializer.finishSerialization();

    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool saved = file != nullptr;
    if (file) {
        const size_t size = static_cast<size_t>(serializer.getCurrentBufferSize());
        saved = std::fwrite(serializer.getBufferPointer(), 1, size, file) == size;
        saved = std::fclose(file) == 0 && saved;
        // A cut-off file would be read back as a broken shape later; an
        // empty one is plainly no shape.
        if (!saved && (file = std::fopen(path.c_str(), "wb")) != nullptr) std::fclose(file);
    }
    if (!saved)
        std::printf("ERROR: I can't save the btCompoundShape to: \"%s\"\n", path.c_str());
    else if (verbose)
        std::printf("btCompoundShape saved to: \"%s\"\n", path.c_str());
}
