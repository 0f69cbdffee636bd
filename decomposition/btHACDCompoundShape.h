#pragma once
// A dynamic collision shape made of the convex hulls that HACD (hierarchical
// approximate convex decomposition) finds in a triangle mesh. All the work is
// done by the constructor; the shape never changes afterwards.
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <LinearMath/btAlignedObjectArray.h>
#include <LinearMath/btVector3.h>

#include <atomic>
#include <string>
#include <vector>

#include "decomposition/btHACDHullSet.h"

class btStridingMeshInterface;
class btHACDInputMesh;

// Settings of one decomposition; start from the defaults and change what the
// mesh needs. Lengths are in mesh units after meshScaling.
struct btHACDCompoundShapeParams {
    int minNumClusters = 1;       // HACD "min # of clusters"
    int maxVerticesPerHull = 16;  // HACD "# vertices per convex-hull"; 0 = full hulls
    double maxConcavity = 200;
    bool addExtraDistPoints = false;
    bool addFacesPoints = false;
    double compacityWeight = 0.1;
    double volumeWeight = 0;
    std::string hacdOutputPath;  // HACD's VRML view of the result; whole-mesh mode only; empty = none
    double maxConnectDistance = 30;
    // The installed HACD has no heap manager, no mesh decimation of its own
    // and no small-cluster threshold: targetTrianglesDecimatedMesh,
    // smallClusterThreshold and heapChunkSize are kept for callers but have
    // no effect with it.
    int targetTrianglesDecimatedMesh = 0;
    bool verbose = false;  // pipeline messages and HACD's progress on stdout
    double hacdScale = 1000;
    double smallClusterThreshold = 0.25;
    unsigned int heapChunkSize = 65536000;

    std::vector<int> subPartSelection;              // sub-parts to use; empty = all
    bool perSubPart = false;                        // decompose each selected sub-part on its own
    std::vector<int> perSubPartMinNumClusters;      // by sub-part; entries below 1 ignored
    std::vector<int> perSubPartMaxVerticesPerHull;  // by sub-part; negative entries ignored

    bool removeDuplicateVertices = true;  // weld coincident vertices (2^-23 on each axis)
    bool decimate = false;                // weld with decimationFactor * scaled half-extent sum instead
    float decimationFactor = 0.1f;

    bool centerMesh = false;  // move the centre of the mesh's bounding box to the origin first
    btVector3 meshTranslation = btVector3(0, 0, 0);
    btVector3 meshScaling = btVector3(1, 1, 1);

    std::string bcsOutputPath;  // ".bcs" file of the result; empty = none

    float hullMargin = 0.01f;
    bool reduceHullVertices = false;     // use btShapeHull's reduction when it has fewer vertices
    bool polyhedralFeatures = false;     // initializePolyhedralFeatures on each child
    bool shrinkHullsByMargin = false;    // pull faces in by hullMargin so hull plus margin fits the mesh
    bool centerHullsAtCentroid = false;  // place children at their volume centroid, not box centre
    bool keepHullInfo = false;           // fill hullInfos
    bool noChildShapes = false;          // compute hulls but add no children
};

// The geometry of one hull, kept when keepHullInfo is set.
struct HACDHullInfo {
    btAlignedObjectArray<btVector3> vertices;  // relative to center
    btAlignedObjectArray<int> triangles;       // three indices into vertices per triangle
    btVector3 center = btVector3(0, 0, 0);     // where the hull sits, mesh frame
    bool centeredAtCentroid = false;
    float volume = 0;
    float volumeFraction = 0;  // volume / sum of all records' volumes
    int subPartIndex = -1;     // -1 outside per-sub-part mode
    btVector3 aabbHalfExtents = btVector3(0, 0, 0);
    btVector3 aabbCenter = btVector3(0, 0, 0);  // mesh frame
    btVector3 centroid = btVector3(0, 0, 0);    // mesh frame
};

ATTRIBUTE_ALIGNED16(class) btHACDCompoundShape : public btCompoundShape {
public:
    BT_DECLARE_ALIGNED_ALLOCATOR();

    // Per-sub-part mode: the sub-part of each hull, in the order found.
    btAlignedObjectArray<int> submeshIndexOfChildShapes;
    btAlignedObjectArray<HACDHullInfo> hullInfos;

    // A null meshInterface gives an empty compound. The interface is read
    // only during the constructor. The caller owns the shape and, through
    // it, the child hulls, which this destructor does not delete.
    btHACDCompoundShape(const btStridingMeshInterface* meshInterface, const btHACDCompoundShapeParams& params);
    ~btHACDCompoundShape() override;

    const char* getName() const override;

    // HACD's input above this many triangles (after welding) takes more than
    // a few seconds, or for ever: such a mesh is decomposed from a
    // simplified copy of at most this many triangles. (Only the benchmark
    // changes it, to time HACD on whole meshes.)
    static int simplifyAboveTriangles;

    // Everything the constructor does up to the child shapes: gathering,
    // welding, HACD. Touches no shared state and prints nothing (its
    // messages go into the set), so runs on several threads at once are
    // safe. `progress`, when given, is raised from 0 to 1 as HACD reports.
    // Constructions that found no ready or cached hulls and ran HACD
    // themselves (a measure of how well a parallel plan covered a build).
    static std::atomic<int> computedByConstructor;
    // Told, on the run's thread, when HACD's Compute starts, when it has
    // returned (or thrown) and when the run's HACD instance is gone: what
    // Compute allocates is freed by then. Unset: nothing is told.
    struct RunHooks {
        void (*computeStarts)() = nullptr;
        void (*computeEnded)() = nullptr;
        void (*instanceGone)() = nullptr;
    };
    static RunHooks runHooks;

    static btHACDHullSet computeHulls(const btStridingMeshInterface& meshInterface,
                                      const btHACDCompoundShapeParams& params,
                                      std::atomic<float>* progress = nullptr);

private:
    void addHull(const std::vector<btVector3>& points, const std::vector<int>& hullTriangles, int subPartIndex,
                 const btHACDCompoundShapeParams& params);
    void updateVolumeFractions();
    void writeBcsFile(const std::string& path, bool verbose);
};
