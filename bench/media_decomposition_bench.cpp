// Convex decomposition of every shipped model with the fitting and the HACD
// settings the scene uses at start-up: the sum is the start-up delay the
// media cost. Run from anywhere; the models are read from the source tree.
#include <LinearMath/btQuaternion.h>
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

#include "decomposition/btHACDCompoundShape.h"
#include "mesh/btTriangleMeshEx.h"

namespace {

// fit changes the loaded mesh in place and must run before the decomposition, since the hulls are
// made from the fitted size and position.
struct MediaCase {
    const char* name;
    const char* path;  // below Media/
    int minNumClusters;
    bool addFacesPoints;
    std::function<void(btTriangleMeshEx&)> fit;
};

const btQuaternion kHalfTurnY(btVector3(0, 1, 0), SIMD_PI);

// Extents of the fitted truck and forklift, which the trailer, the forks and
// the wooden blocks are fitted to.
constexpr float kTruckWidth = 2.6f, kForkliftWidth = 2.0f;

// The calls inside a fit depend on their order: a mesh centred first is scaled and turned about
// its own middle, and one measured after scaling gives the scaled extents.
const MediaCase kCases[] = {
    {"car", "car/car.obj", 2, true,
     [](btTriangleMeshEx& m) {
         m.centerAtOrigin();
         m.scaleToHeight(1.5f);
     }},
    {"truckEngine", "truck/engine/truckEngine.obj", 2, false,
     [](btTriangleMeshEx& m) {
         m.centerAtOrigin();
         m.scaleToHeight(3);
         m.rotate(kHalfTurnY);
     }},
    {"truckTrailer", "truck/trailer/truckTrailer.obj", 2, false,
     [](btTriangleMeshEx& m) {
         m.centerAtOrigin();
         m.rotate(kHalfTurnY);
         m.scaleToWidth(kTruckWidth);
     }},
    {"forklift", "forklift/forklift.obj", 11, true, [](btTriangleMeshEx& m) { m.scaleToHeight(3); }},
    {"forks", "forklift/forks.obj", 4, true,
     [](btTriangleMeshEx& m) {
         m.scaleToWidth(kForkliftWidth * 2 / 3);
         m.centerAtOrigin();
         // Read after scaling and centring, so the mesh reaches from -h to h. Moving it by h.y and
         // h.z puts its lowest point at y = 0 and its rearmost at z = 0.
         btVector3 h = m.getHalfExtents();
         m.translate(btVector3(0, h.y(), h.z()));
     }},
    {"wooddenBlock", "wooddenBlock/wooddenBlock.obj", 3, false,
     [](btTriangleMeshEx& m) {
         // 0.875 times 2.0 is 1.75, so the half sizes are 1.75, 0.875 and 0.875: a block 3.5 long
         // and 1.75 wide and high.
         const float x = 0.875f * kForkliftWidth;
         m.centerAtOrigin();
         m.scaleToHalfSize(btVector3(x, x / 2, x / 2));
     }},
    {"trainLocomotive", "train/locomotive/trainLocomotive.obj", 5, true,
     [](btTriangleMeshEx& m) {
         m.centerAtOrigin();
         m.rotate(kHalfTurnY);
         m.scaleToWidth(3);
     }},
    {"trainWagon", "train/wagon/trainWagon.obj", 2, false,
     [](btTriangleMeshEx& m) {
         m.centerAtOrigin();
         m.rotate(kHalfTurnY);
         m.scaleToWidth(3);
     }},
    {"trainWagon2", "train/wagon2/trainWagon2.obj", 5, true,
     [](btTriangleMeshEx& m) {
         m.centerAtOrigin();
         m.rotate(kHalfTurnY);
         m.scaleToWidth(3);
     }},
};

// Loading and fitting happen once before the timed loop, so the time is that of the decomposition
// and of freeing its hulls.
void decompose(benchmark::State& state, const MediaCase& c) {
    btTriangleMeshEx mesh;
    const std::string path = std::string(QUORVEL_SOURCE_DIR) + "/Media/" + c.path;
    if (!mesh.loadFromFile(path.c_str())) {
        // The error is recorded and the function returns before the timed loop, so a model that
        // cannot be read yields no counters.
        state.SkipWithError(("cannot load " + path).c_str());
        return;
    }
    c.fit(mesh);
    btHACDCompoundShapeParams params;
    params.minNumClusters = c.minNumClusters;
    params.addFacesPoints = c.addFacesPoints;
    int hulls = 0, triangles = 0;
    // Three indices make one triangle, so a part with 36 indices adds 12.
    for (int i = 0; i < mesh.meshSubParts.size(); ++i) triangles += mesh.meshSubParts[i].inds.size() / 3;
    for (auto _ : state) {
        btHACDCompoundShape shape(mesh.getMeshInterface(), params);
        hulls = shape.getNumChildShapes();
        // The child hulls are freed by hand while shape still lists them; otherwise each iteration
        // would leave its hulls behind.
        for (int i = 0; i < hulls; ++i) delete shape.getChildShape(i);
    }
    state.counters["hulls"] = hulls;
    state.counters["triangles"] = triangles;
}

// Here reading and fitting lie inside the timed loop, so the figure is larger than the sum of the
// single decompositions by that work.
void decomposeAll(benchmark::State& state) {
    for (auto _ : state) {
        for (const MediaCase& c : kCases) {
            btTriangleMeshEx mesh;
            const std::string path = std::string(QUORVEL_SOURCE_DIR) + "/Media/" + c.path;
            // A model that cannot be read is left out of the sum and the others still run.
            if (!mesh.loadFromFile(path.c_str())) continue;
            c.fit(mesh);
            btHACDCompoundShapeParams params;
            params.minNumClusters = c.minNumClusters;
            params.addFacesPoints = c.addFacesPoints;
            btHACDCompoundShape shape(mesh.getMeshInterface(), params);
            for (int i = 0; i < shape.getNumChildShapes(); ++i) delete shape.getChildShape(i);
        }
    }
}

// Initialising this constant registers the benchmarks before main starts. It must stand below
// kCases, because objects of one source file are initialised from top to bottom and the loop reads
// that table. One iteration is fixed for each, so the library does not repeat a slow decomposition
// to steady its figure.
const bool kRegistered = [] {
    for (const MediaCase& c : kCases) {
        benchmark::RegisterBenchmark((std::string("decompose/") + c.name).c_str(), decompose, c)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    benchmark::RegisterBenchmark("decompose/all_start_up_models", decomposeAll)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
