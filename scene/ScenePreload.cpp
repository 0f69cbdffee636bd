/*
 * Reads the scene's models and plans their convex decompositions on a worker thread, then hands
 * the results to the window's thread one model at a time. start copies the paths and launches run,
 * which fills the per-model arrays and raises ready as its last act. take and finishDecompositions
 * wait through waitForReading, which joins the thread before those plain arrays are used, so they
 * need no lock; only the atomics reading and ready are exchanged while it runs. release comes
 * last, since it empties the meshes that take handed out.
 */
#include "scene/ScenePreload.h"

#include <chrono>
#include <cstdio>

#include "decomposition/btHACDProgressListener.h"
#include "media/MediaLookup.h"
#include "mesh/ModelFileCheck.h"
#include "mesh/TextureHelper.h"
#include "vehicle/RoadVehicles.h"
#include "vehicle/Trains.h"

// The media list holds the ground image, then the models in build order.
static_assert(sizeof(MediaLookup::mediaFiles) / sizeof(MediaLookup::mediaFiles[0]) == 1 + ScenePreload::modelCount,
              "one media file per model after the ground image");

const char* ScenePreload::file(int model) {
    return model >= 0 && model < modelCount ? MediaLookup::mediaFiles[1 + model] : "";
}

int ScenePreload::readOnlyAfter(int model) {
    if (model == Forks) return Forklift;
    if (model == Block) return Forks;
    return -1;
}

btScalar ScenePreload::woodenBlockSize(btScalar forkliftWidth) { return 0.875f * forkliftWidth; }

void ScenePreload::fitWoodenBlock(btTriangleMeshEx& blockMesh, btScalar X) {
    blockMesh.centerAtOrigin();
    blockMesh.scaleToHalfSize(btVector3(X, X / 2, X / 2));
}

btHACDCompoundShapeParams ScenePreload::woodenBlockDecomposition() {
    btHACDCompoundShapeParams params;
    params.minNumClusters = 3;
    params.addFacesPoints = false;
    return params;
}

void ScenePreload::planDecompositions(btHACDParallelDecomposer& plan, std::list<btTriangleMeshEx>& fitted,
                                      btTriangleMeshEx* const meshes[modelCount]) {
    const btVector3 forkliftExtents = planRoadVehicleDecompositions(
        plan, fitted, meshes[Car], meshes[Truck], meshes[Trailer], meshes[Forklift], meshes[Forks]);
    if (meshes[Block]) {
        // The fit changes a copy, so the mesh the build takes stays as read; a std::list keeps
        // earlier copies at their addresses as more are added.
        fitted.push_back(*meshes[Block]);
        fitWoodenBlock(fitted.back(), woodenBlockSize(forkliftExtents.x()));
        plan.add("wooden block", *fitted.back().getMeshInterface(), woodenBlockDecomposition(), 19);  // ms, one core
    }
    // The train models are built from even when empty (a failed read).
    planTrainDecompositions(plan, fitted, *meshes[Locomotive], *meshes[Wagon], *meshes[Wagon2]);
}

ScenePreload::~ScenePreload() {
    // Destroying a std::thread that is still joinable would end the program.
    if (thread.joinable()) thread.join();
}

void ScenePreload::start(const MediaLookup& media) {
    if (started()) return;
    groundPath = media.path(MediaLookup::groundImage);
    for (int m = 0; m < modelCount; ++m) paths[m] = media.path(file(m));
    thread = std::thread([this] { run(); });
}

void ScenePreload::run() {
    // The set-up makes the ground first, before it reads any model.
    TextureHelper::decodeAhead(groundPath.c_str());
    btTriangleMeshEx* planned[modelCount] = {};
    for (int m = 0; m < modelCount; ++m) {
        reading.store(m);
        const int after = readOnlyAfter(m);
        // A failed forklift leaves the forks unloaded, which in turn skips the block; attempted
        // stays false for both, and take then gives an empty why.
        if (after >= 0 && !loaded[after]) continue;
        attempted[m] = true;
        ModelMessages::Capture capture(logs[m]);
        loaded[m] = loadCheckedModel(meshes[m], paths[m].c_str(), whys[m]);
        // Train models go in even after a failed read, because planDecompositions dereferences
        // their pointers without a test.
        if (loaded[m] || m >= TrainWheel) planned[m] = &meshes[m];
    }
    planned[Wheel] = nullptr;
    planned[TrainWheel] = nullptr;
    planDecompositions(plan, fitted, planned);
    plan.start();
    ready.store(true);
}

void ScenePreload::waitForReading() {
    if (thread.joinable() && ready.load()) thread.join();
    while (thread.joinable()) {
        const int m = reading.load();
        const std::string line = "Loading " + paths[m];
        reportBuildProgress(line.c_str(), float(m) / modelCount);
        if (ready.load()) {
            thread.join();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool ScenePreload::take(int model, btTriangleMeshEx*& mesh, std::string& why) {
    waitForReading();
    mesh = &meshes[model];
    why.clear();
    if (!attempted[model]) return false;
    const std::string line = "Loading " + paths[model];
    reportBuildProgress(line.c_str(), float(model) / modelCount);
    ModelMessages::replay(logs[model], &meshes[model]);
    why = whys[model];
    return loaded[model];
}

void ScenePreload::finishDecompositions() {
    waitForReading();
    plan.finish();
}

void ScenePreload::release() {
    // The thread may still be filling the meshes, and the plan was made from the fitted copies, so
    // both must finish before anything is cleared.
    if (thread.joinable()) thread.join();
    plan.finish();
    for (btTriangleMeshEx& mesh : meshes) mesh.clear();
    fitted.clear();
    TextureHelper::forgetDecodedAhead();
}
