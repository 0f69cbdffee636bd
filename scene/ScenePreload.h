#pragma once
// The scene's file work done ahead, on a thread started before the window
// exists: the models read, the ground image decoded, the decompositions
// fitted, planned and set going (from the hull cache, or computed), so that
// the window's creation and the start of the set-up overlap them. The build
// then takes each model in its own order, as if it read it there: what the
// read printed is printed then, its textures are made then (in the window's
// GL context), a model that failed fails then. Nothing in the world depends
// on whether the models were read ahead. GL-free.
#include <atomic>
#include <list>
#include <string>
#include <thread>

#include "decomposition/btHACDParallelDecomposer.h"
#include "mesh/ModelMessages.h"
#include "mesh/btTriangleMeshEx.h"

class MediaLookup;

class ScenePreload {
public:
    // The scene's models in the order the build reads them.
    enum Model { Wheel, Car, Truck, Trailer, Forklift, Forks, Block, TrainWheel, Locomotive, Wagon, Wagon2 };
    static const int modelCount = 11;
    // Relative to the media folder ("car/car.obj").
    static const char* file(int model);
    // Read only when the model before it in this chain loaded: the forks
    // with a forklift, the wooden block with forks.
    static int readOnlyAfter(int model);

    // The decompositions the build will ask for, on fitted copies kept in
    // `fitted`; meshes[m] is null for a model that did not load.
    static void planDecompositions(btHACDParallelDecomposer& plan, std::list<btTriangleMeshEx>& fitted,
                                   btTriangleMeshEx* const meshes[modelCount]);
    // The wooden block: 2X long, X high, X deep for a forklift forkliftWidth wide.
    static btScalar woodenBlockSize(btScalar forkliftWidth);
    static void fitWoodenBlock(btTriangleMeshEx& blockMesh, btScalar X);
    static btHACDCompoundShapeParams woodenBlockDecomposition();

    ScenePreload() = default;
    ScenePreload(const ScenePreload&) = delete;
    ScenePreload& operator=(const ScenePreload&) = delete;
    ~ScenePreload();

    // Starts the thread on the files of `media`'s folder.
    void start(const MediaLookup& media);
    bool started() const { return thread.joinable() || ready.load(); }

    // On the window's thread, in model order: waits until the reading is
    // done (reporting progress), prints what reading `model` printed and
    // makes its textures; true with the model's mesh, else `why` as
    // loadCheckedModel gives it. A model that was not read (see
    // readOnlyAfter) gives false and an empty `why`.
    bool take(int model, btTriangleMeshEx*& mesh, std::string& why);

    // Waits for the planned decompositions (reporting progress) and prints
    // what they said; each is then ready for its btHACDCompoundShape.
    void finishDecompositions();

    // Frees the models, the fitted copies and images never asked for.
    void release();

private:
    void run();
    void waitForReading();

    std::thread thread;
    std::atomic<int> reading{0};  // the model being read
    std::atomic<bool> ready{false};
    std::string groundPath;
    std::string paths[modelCount];
    btTriangleMeshEx meshes[modelCount];
    bool attempted[modelCount] = {};
    bool loaded[modelCount] = {};
    std::string whys[modelCount];
    ModelMessages::Log logs[modelCount];
    std::list<btTriangleMeshEx> fitted;
    btHACDParallelDecomposer plan;
};
