// Construction of the demo scene: set-up order, the world's tick hook, the
// ground, the models read from the media folder and what is built from them,
// and the wooden blocks. Driving, keys, camera and tear-down are in
// Hinge2VehicleDemo_control.cpp.
#include "scene/Hinge2VehicleDemo.h"

#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdio>
#include <list>
#include <string>

#include "decomposition/btHACDCompoundShape.h"
#include "decomposition/btHACDHullCache.h"
#include "decomposition/btHACDParallelDecomposer.h"
#include "decomposition/btHACDProgressListener.h"
#include "mesh/ModelFileCheck.h"
#include "mesh/TextureHelper.h"
#include "mesh/btTriangleMeshEx.h"
#include "render/GL_MyShapeDrawer.h"
#include "scene/ScenePreload.h"
#include "vehicle/ForkRecord.h"
#include "vehicle/RoadVehicles.h"
#include "vehicle/Trains.h"
#include "vehicle/WheelContactCallback.h"
#include "vehicle/btHinge2Vehicle.h"

// Sets up the driving demo from an empty window to a selected start vehicle. setupPhysics runs
// buildWorld with the input journal quiet, and buildWorld creates graphics, world and ground
// before buildScene loads the models and hands them to the vehicle builders. The builders append
// to drivableVehicles, and a parallel list of names grows with it, which is how selectStartVehicle
// later turns a name into an index. Bullet's tick callback finds its way back to the scene through
// one global pointer, set when a world is created and cleared by the destructor.
const char* const sceneHelpText =
    "\n"
    "----------------\n"
    "GENERAL KEYS:\n"
    "----------------\n"
    "Use 'arrow keys' to drive vehicles (use one tap in the opposite direction to brake).\n"
    "Use SHIFT + 'arrow keys' to adjust camera.\n"
    "Press 'PgUp/PgDw'' or use 'mouse wheel'' to zoom.\n"
    "Press 'F4' to change vehicle.\n"
    "Press 'F7/F8'' to operate the forklift.\n"
    "Press 'SPACE' to reset the simulation.\n"
    "Press 'r' to see the collision shapes.\n"
    "Press 'g' to toggle shadows on and off.\n"
    "Press 'o' to toggle ortho mode.\n"
    "Press 'R (uppercase)' to show/hide raycast screenshot.\n"
    "Use RMB to grab and MMB to shoot a box.\n"
    "Press 'h' and 'w' to see debug stuff.\n"
    "Press 'q' to quit.\n"
    "And please do it while the OpenGL window has focus.\n";

// There is a single slot: if two scenes create worlds, the later one receives the ticks of both.
Hinge2VehicleDemo* tickScene = nullptr;

// Bullet calls this once per internal simulation step, so it can run several times or not at all
// in one frame. It is a plain function without an object, hence the detour through tickScene and
// the null test.
void physicsTickCallback(btDynamicsWorld* /*world*/, btScalar /*timeStep*/) {
    if (tickScene) tickScene->onPhysicsTick();
}

namespace {

// Uses no member, so its result can feed the base class constructor, which runs before the scene's
// own members exist.
CameraSetup sceneCamera() {
    CameraSetup setup;
    setup.freeCamera = false;
    setup.position = btVector3(0, 25, -100);
    setup.yaw = 180;
    setup.pitch = 0;
    setup.roll = 0;
    setup.moveSpeed = 1.0f;
    return setup;
}

// Names the drivable vehicles appended since the names were last given.
void nameNewVehicles(const btAlignedObjectArray<btHinge2Vehicle*>& vehicles, btAlignedObjectArray<const char*>& names,
                     const char* const* newNames, int count) {
    // Fills names until it is as long as vehicles, so index i means the same vehicle in both. A
    // builder that added nothing uses up no name: without a car, the first vehicle the truck
    // builder adds gets index 0 and the name "truck". Vehicles beyond count get an empty name,
    // which keeps the lists aligned.
    for (int i = 0; names.size() < vehicles.size(); ++i) names.push_back(i < count ? newNames[i] : "");
}

// Stands in for a wheel model that is missing or empty, so that the road
// vehicles still get round, dynamic wheels; each vehicle fits it as it would
// fit the model.
const btScalar fallbackWheelDiameter = 0.75f;
// Diameter and width are full sizes; buildScene halves them for the cylinder, giving 0.375 and
// 0.15.
const btScalar fallbackWheelWidth = 0.3f;

}  // namespace

Hinge2VehicleDemo::Hinge2VehicleDemo()
    : GlutDemoApplicationEx(sceneCamera()),
      quitWhenReplayFinishes(false),
      minCameraDistance(1.0f),
      activeVehicle(0),
      substepsThisFrame(0),
      replayFinishedShown(false),
      exitDumpWritten(false) {
    // Adds one bit and leaves any flags the base class has set.
    debugMode |= debugBitNoHelpText;
    inputJournal = &journal;
}

Hinge2VehicleDemo::~Hinge2VehicleDemo() {
    teardownPhysics();
    allVehicles.clear();
    // The list holds plain pointers, so clearing it deletes no vehicle.
    drivableVehicles.clear();
    // Deleted directly, not through the shape disposal list: a railway
    // wheel deletes its own child shapes.
    for (int i = 0; i < releasedWheelShapes.size(); ++i) delete releasedWheelShapes[i];
    releasedWheelShapes.clear();
    // The world goes with the bases; its tick hook must not reach us after.
    if (tickScene == this) tickScene = nullptr;
}

// The inner braces set the guard's lifetime. It must be gone before selectStartVehicle runs, or
// the choice of vehicle would be made while the journal is still quiet.
void Hinge2VehicleDemo::setupPhysics() {
    {
        // A replay or recording may already be armed; the set-up is not input.
        InputJournal::Quiet setUp(journal);
        buildWorld();
    }
    // The start vehicle is the user's choice, so a recording keeps it and a
    // replay starts on the vehicle it recorded.
    selectStartVehicle();
    std::puts(sceneHelpText);
}

// The order matters: shapeDrawer is used right after initGraphics, the ground and vehicles need
// the world from createWorld, and updateMinCameraDistance measures the active vehicle's chassis,
// so it has to follow buildScene.
void Hinge2VehicleDemo::buildWorld() {
    initGraphics();
    shapeDrawer->textureEnabled = true;
    colorCompoundChildren = true;
    renderMode = 2;
    // This is a Bullet global, shared by all worlds in the process. Bullet calls it for contacts
    // in which at least one of the objects carries the CF_CUSTOM_MATERIAL_CALLBACK flag.
    gContactAddedCallback = wheelContactCallback;
    shadowsEnabled = startWithShadows;
    createWorld(false);
    createGround();
    resetScene();
    buildScene();
    updateMinCameraDistance();
    setCameraDistance(10.0f);
    cameraPitch = 22.5f;
}

// The tick hook belongs to a world object, so installing it in this override gives it to each
// world made through here, not just to the first.
void Hinge2VehicleDemo::createWorld(bool softBody) {
    GlutDemoApplicationEx::createWorld(softBody);
    tickScene = this;
    // The same Bullet call also stores the world's user info pointer, which becomes null here.
    if (world) world->setInternalTickCallback(physicsTickCallback, nullptr);
}

void Hinge2VehicleDemo::createGround() {
    // Bullet takes half extents, so the box is 40 high. With the body's centre at y = -20 its top
    // face lies at -20 + 20 = 0, the level the rest of the scene can treat as ground.
    btBoxShape* shape = new btBoxShape(btVector3(1000, 20, 1000));
    const unsigned int texture = TextureHelper::Get(media.path("ground.jpg").c_str());
    // Without the texture no plane is attached and no options are set; the ground body is created
    // all the same.
    if (texture != 0) {
        btTriangleMeshEx plane;
        plane.addPlane(2, 1000, 1000, 250, 250, 0, 0, false);
        btMeshMaterial& material = plane.meshSubParts[0].material;
        material.spe[0] = material.spe[1] = material.spe[2] = 0;
        material.shi = 0;
        attachShapeMesh(shape, plane, true, btVector3(1, 1, 1));
        btMeshGraphicsOptions* options = getShapeGraphicsOptions(shape);
        // The plane lies at the box centre; draw it on the top face.
        options->offset = btVector3(0, 20, 0);
        options->textureArray.push_back(texture);
    }
    btRigidBody* ground =
        createFilteredRigidBody(0, btTransform(btQuaternion::getIdentity(), btVector3(0, -20, 0)), shape, -1, -1);
    ground->setFriction(0.75f);
    // The static flag is or-ed in so that flags set while the body was created survive.
    ground->setCollisionFlags(ground->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
    // Its top face, drawn in either render mode, hides what shadow volumes sweep below it.
    shadowFloor = ground;
}

// Copies the current world pointer, so call it after createWorld and take a new context if the
// world is replaced. The vehicle list goes in by address: what a builder adds there lands in the
// scene's own list.
VehicleBuildContext Hinge2VehicleDemo::buildContext() {
    VehicleBuildContext context;
    context.world = world;
    context.contactProcessingThreshold = contactProcessingThreshold;
    context.allVehicles = &allVehicles;
    context.drawer = texturedDrawer();
    return context;
}

btHinge2Vehicle* Hinge2VehicleDemo::buildVehicle(
    const btTransform& startTransform, unsigned short numWheels, unsigned short numSteered, unsigned short driveMode,
    unsigned short wheelType, unsigned short wheelLayout, btTriangleMeshEx& chassisMesh, btTriangleMeshEx& wheelMesh,
    const btHACDCompoundShapeParams& hacdParams, bool flatNormals, btScalar chassisMass, btScalar wheelMass,
    const btVector3& massCenterOffset, const btVector3& wheelOffset, const btVector3& wheelShift,
    btScalar wheelFriction, btCollisionShape* chassisShape, btCollisionShape* wheelShape, btScalar suspensionTravel) {
    // The leading :: picks the free function. Without it the name would resolve to this member,
    // whose parameters do not include a context.
    return ::buildVehicle(buildContext(), startTransform, numWheels, numSteered, driveMode, wheelType, wheelLayout,
                          chassisMesh, wheelMesh, hacdParams, flatNormals, chassisMass, wheelMass, massCenterOffset,
                          wheelOffset, wheelShift, wheelFriction, chassisShape, wheelShape, suspensionTravel);
}

namespace {

// Indexed by ScenePreload's model numbers, so the entries must keep that order. A model added
// there without a line here would get a null entry, and its absence would then go unreported like
// that of the block model.
const char* const modelFailureMessages[ScenePreload::modelCount] = {
    "Error. Can't load file \"wheel.obj\"",
    "Error. Can't load file \"car.obj\"",
    "Error. I can't load \"truckEngine.obj\"",
    "Error. I can't load \"truckTrailer.obj\"",
    "Error. Can't load file \"forklift.obj\"",
    "Error. Can't load file \"forks.obj\"",
    // A missing block model is silently replaced by three boxes; one that
    // is there but unusable is reported.
    nullptr,
    "Error. Can't load file \"trainWheel.obj\"",
    "Error. Can't load file \"trainLocomotive.obj\"",
    "Error. Can't load file \"trainWagon.obj\"",
    "Error. Can't load file \"trainWagon2.obj\"",
};

// What a model that failed says after the reader's own messages.
void reportModelFailure(int model, const std::string& path, const std::string& why) {
    const char* failureMessage = modelFailureMessages[model];
    if (failureMessage) std::puts(failureMessage);
    // The reason is compared as text, so the wording "does not exist" has to match what the
    // loaders put into why. With a null message that reason prints nothing and any other prints
    // one line; the remaining models print both lines whatever the reason.
    if (failureMessage || why != "does not exist") std::printf("\"%s\" %s.\n", path.c_str(), why.c_str());
}

}  // namespace

void Hinge2VehicleDemo::buildScene() {
    const VehicleBuildContext context = buildContext();

    // Every model first, then all decompositions at once on fitted copies,
    // then the build in its order; each decomposition it asks for is ready.
    // Read ahead (preload), the models and decompositions are only taken here.
    btTriangleMeshEx ownMeshes[ScenePreload::modelCount];
    // The code after the loop reaches the models through these pointers and not through ownMeshes,
    // so an entry may point to a mesh held elsewhere.
    btTriangleMeshEx* meshes[ScenePreload::modelCount];
    bool loaded[ScenePreload::modelCount] = {};
    const bool readAhead = preload && preload->started();
    for (int m = 0; m < ScenePreload::modelCount; ++m) {
        meshes[m] = &ownMeshes[m];
        const int after = ScenePreload::readOnlyAfter(m);
        // A negative result means the model depends on no other. Otherwise it is skipped without a
        // message when its prerequisite failed, and its flag stays false from the initialiser. The
        // prerequisite needs the lower number, since a model not yet reached also reads as not
        // loaded.
        if (after >= 0 && !loaded[after]) continue;
        const std::string path = media.path(ScenePreload::file(m));
        std::string why;
        if (readAhead) {
            loaded[m] = preload->take(m, meshes[m], why);
        } else {
            const std::string line = "Loading " + path;
            // Reported before the load, so the fraction starts at 0 and is still below 1 for the
            // last model.
            reportBuildProgress(line.c_str(), float(m) / ScenePreload::modelCount);
            loaded[m] = loadCheckedModel(*meshes[m], path.c_str(), why);
        }
        if (!loaded[m]) reportModelFailure(m, path, why);
    }
    btTriangleMeshEx& wheelMesh = *meshes[ScenePreload::Wheel];
    btTriangleMeshEx& carMesh = *meshes[ScenePreload::Car];
    btTriangleMeshEx& truckMesh = *meshes[ScenePreload::Truck];
    btTriangleMeshEx& trailerMesh = *meshes[ScenePreload::Trailer];
    btTriangleMeshEx& forkliftMesh = *meshes[ScenePreload::Forklift];
    btTriangleMeshEx& forksMesh = *meshes[ScenePreload::Forks];
    btTriangleMeshEx& blockMesh = *meshes[ScenePreload::Block];
    // A train model that fails to load is reported; its vehicles are built
    // from the empty mesh all the same.
    btTriangleMeshEx& trainWheelMesh = *meshes[ScenePreload::TrainWheel];
    btTriangleMeshEx& locomotiveMesh = *meshes[ScenePreload::Locomotive];
    btTriangleMeshEx& wagonMesh = *meshes[ScenePreload::Wagon];
    btTriangleMeshEx& wagon2Mesh = *meshes[ScenePreload::Wagon2];
    const bool carLoaded = loaded[ScenePreload::Car], truckLoaded = loaded[ScenePreload::Truck];
    const bool trailerLoaded = loaded[ScenePreload::Trailer], forkliftLoaded = loaded[ScenePreload::Forklift];
    const bool forksLoaded = loaded[ScenePreload::Forks], blockLoaded = loaded[ScenePreload::Block];
    if (!loaded[ScenePreload::Wheel]) {
        wheelMesh.addCylinderX(fallbackWheelDiameter / 2, fallbackWheelWidth / 2);
        btMeshMaterial& tyre = wheelMesh.meshSubParts[wheelMesh.meshSubParts.size() - 1].material;
        for (int i = 0; i < 3; ++i) {
            tyre.dif[i] = 0.2f;
            tyre.amb[i] = 0.1f;
        }
        std::printf(
            "Wheels: a plain cylinder %.2g across and %.2g wide (as on the car; the truck and the forklift "
            "fit it to their size) instead of \"wheel.obj\".\n",
            double(fallbackWheelDiameter), double(fallbackWheelWidth));
    }

    if (readAhead) {
        preload->finishDecompositions();
    } else {
        btHACDParallelDecomposer plan;
        std::list<btTriangleMeshEx> fitted;
        btTriangleMeshEx* planned[ScenePreload::modelCount] = {};
        // The range test lets the train models in even when they failed to load, because their
        // vehicles are built regardless. It depends on the train models having the highest
        // numbers, starting with TrainWheel.
        for (int m = 0; m < ScenePreload::modelCount; ++m)
            if (loaded[m] || m >= ScenePreload::TrainWheel) planned[m] = meshes[m];
        // A null entry leaves a model out of the plan. The range test above may have let the train
        // wheel in, so it is taken out again together with the road wheel.
        planned[ScenePreload::Wheel] = planned[ScenePreload::TrainWheel] = nullptr;
        // A std::list does not move its elements as it grows, so the address of one fitted copy
        // stays good while more are added. The copies stay in scope until run has finished.
        ScenePreload::planDecompositions(plan, fitted, planned);
        plan.run();
    }

    wheelMesh.centerAtOrigin();
    // The builders below must run in the order of this table, as each naming call starts at a
    // fixed offset into it. That order also fixes the indices in drivableVehicles.
    static const char* const names[] = {"car", "truck", "forklift", "train1", "train2"};
    drivableVehicleNames.clear();
    if (carLoaded) buildCar(context, drivableVehicles, carMesh, wheelMesh);
    nameNewVehicles(drivableVehicles, drivableVehicleNames, names, 1);
    if (truckLoaded || trailerLoaded)
        buildTruckAndTrailer(context, drivableVehicles, truckLoaded ? &truckMesh : nullptr,
                             trailerLoaded ? &trailerMesh : nullptr, wheelMesh);
    nameNewVehicles(drivableVehicles, drivableVehicleNames, names + 1, 1);
    if (forkliftLoaded) {
        const Forklift forklift = buildForklift(context, drivableVehicles, forkliftMesh, wheelMesh);
        nameNewVehicles(drivableVehicles, drivableVehicleNames, names + 2, 1);
        // The forks need the forklift they are mounted on, and the blocks are sized from its
        // width, so both are nested here. Without the forks there are no blocks either, while a
        // missing block model merely selects the version made of boxes.
        if (forksLoaded) {
            buildForks(context, forklift, forksMesh);
            buildWoodenBlocks(forklift.extents.x(), forkliftStartPosition(), blockLoaded ? &blockMesh : nullptr);
        }
    }
    buildRailwayAndTrains(context, drivableVehicles, trainWheelMesh, locomotiveMesh, wagonMesh, wagon2Mesh);
    nameNewVehicles(drivableVehicles, drivableVehicleNames, names + 3, 2);
    // A decomposition the plan missed was computed in the build; nothing is left over.
    btHACDHullCache::clearReady();
    // Comes last, once the builders are done with the meshes and decompositions that were read
    // ahead.
    if (readAhead) preload->release();
}

void Hinge2VehicleDemo::selectStartVehicle() {
    if (startVehicle.empty()) return;
    // Bounded by both lists, so a match is a valid vehicle index. Vehicles with an empty name
    // cannot match, since an empty request has already returned.
    for (int i = 0; i < drivableVehicleNames.size() && i < drivableVehicles.size(); ++i)
        if (startVehicle == drivableVehicleNames[i]) {
            selectVehicle(i);
            return;
        }
    // No selection is made on this path; activeVehicle keeps the value it had.
    std::printf("The %s is not in the scene (its model did not load); starting on the first vehicle.\n",
                startVehicle.c_str());
}

void Hinge2VehicleDemo::buildWoodenBlocks(btScalar forkliftWidth, const btVector3& forkliftStart,
                                          btTriangleMeshEx* blockMesh) {
    const btScalar X = ScenePreload::woodenBlockSize(forkliftWidth);
    btCollisionShape* shape = nullptr;
    if (blockMesh) {
        ScenePreload::fitWoodenBlock(*blockMesh, X);
        // The mesh is fitted first so that the collision shape and the drawn mesh have the same
        // size. Size, fitting and parameters come from ScenePreload; if they drift from what was
        // planned there, the decomposition is computed during the build instead of being ready.
        shape = new btHACDCompoundShape(blockMesh->getMeshInterface(), ScenePreload::woodenBlockDecomposition());
        attachShapeMesh(shape, *blockMesh, true, btVector3(1, 1, 1));
    } else {
        btCompoundShape* compound = new btCompoundShape(true);
        btBoxShape* body = new btBoxShape(btVector3(X, X / 2, X / 2));
        // The plates reach 0.7 X from the axis and the beam 0.5 X, so the block stands on its
        // plates with 0.2 X of clearance below the beam, room for something to slide under.
        btBoxShape* end = new btBoxShape(btVector3(X / 14, 0.7f * X, 0.7f * X));
        compound->addChildShape(btTransform::getIdentity(), body);
        // One box shape serves as both plates, because a Bullet compound refers to its children
        // and does not own them. Each plate spans about 0.73 X to 0.87 X from the centre, within
        // the beam's half length of X.
        compound->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(-0.8f * X, 0, 0)), end);
        compound->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0.8f * X, 0, 0)), end);
        shape = compound;
    }
    const btScalar x0 = forkliftStart.x();
    const btScalar y0 = forkliftStart.y();
    const btScalar z0 = forkliftStart.z();
    // Ten columns of two blocks, from x0 - 15 X to x0 + 12 X. The box version is 2 X long and 1.4
    // X high, so steps of 3 X leave a gap of X between columns, and the upper block starts 0.1 X
    // clear of the lower one instead of overlapping it.
    for (int k = -5; k <= 4; ++k) {
        const btScalar x = x0 + 3 * X * k;
        const btVector3 positions[2] = {btVector3(x, y0, z0 + 15), btVector3(x, y0 + 1.5f * X, z0 + 15)};
        for (const btVector3& position : positions) {
            // All twenty bodies share the one shape, so a change to it would affect each block.
            btRigidBody* block =
                createFilteredRigidBody(80, btTransform(btQuaternion::getIdentity(), position), shape, -1, -1);
            block->setFriction(2.0f);
            block->setRestitution(0);
        }
    }
}

void Hinge2VehicleDemo::updateMinCameraDistance() {
    // This value stands when there is no active vehicle or no chassis shape to measure. A measured
    // distance replaces it and may be smaller.
    minCameraDistance = 1;
    btHinge2Vehicle* vehicle = getActiveVehicle();
    btRigidBody* chassis = vehicle ? vehicle->getChassis() : nullptr;
    if (!chassis || !chassis->getCollisionShape()) return;
    btVector3 aabbMin, aabbMax;
    // Measured at the identity transform, so the result does not depend on where the vehicle is or
    // how it is turned. Half the box's diagonal is the radius of a sphere around it: half sizes 1,
    // 1 and 2 give the square root of 6, about 2.45. Wheels are separate from the chassis shape
    // and are not counted.
    chassis->getCollisionShape()->getAabb(btTransform::getIdentity(), aabbMin, aabbMax);
    const btVector3 half = (aabbMax - aabbMin) * btScalar(0.5);
    minCameraDistance = std::sqrt(half.x() * half.x() + half.y() * half.y() + half.z() * half.z());
}

// With no vehicles built, the initial index 0 is already out of range and yields null, so callers
// have to test the result.
btHinge2Vehicle* Hinge2VehicleDemo::getActiveVehicle() const {
    if (activeVehicle < 0 || activeVehicle >= drivableVehicles.size()) return nullptr;
    return drivableVehicles[activeVehicle];
}
