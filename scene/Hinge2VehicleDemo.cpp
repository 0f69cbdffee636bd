// Construction of the demo scene: set-up order, the world's tick hook, the
// ground, the models read from ./Media/ and what is built from them, and the
// wooden blocks. Driving, keys, camera and tear-down are in
// Hinge2VehicleDemo_control.cpp.
#include "scene/Hinge2VehicleDemo.h"

#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdio>

#include "decomposition/btHACDCompoundShape.h"
#include "mesh/TextureHelper.h"
#include "mesh/btTriangleMeshEx.h"
#include "render/GL_MyShapeDrawer.h"
#include "vehicle/ForkRecord.h"
#include "vehicle/RoadVehicles.h"
#include "vehicle/Trains.h"
#include "vehicle/WheelContactCallback.h"
#include "vehicle/btHinge2Vehicle.h"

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

Hinge2VehicleDemo* tickScene = nullptr;

void physicsTickCallback(btDynamicsWorld* /*world*/, btScalar /*timeStep*/) {
    if (tickScene) tickScene->onPhysicsTick();
}

namespace {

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

// Reads an OBJ model; prints failureMessage when it cannot be read.
bool loadModel(btTriangleMeshEx& mesh, const char* path, const char* failureMessage) {
    if (mesh.loadObj(path)) return true;
    std::puts(failureMessage);
    return false;
}

}  // namespace

Hinge2VehicleDemo::Hinge2VehicleDemo()
    : GlutDemoApplicationEx(sceneCamera()), minCameraDistance(1.0f), activeVehicle(0) {
    debugMode |= debugBitNoHelpText;
}

Hinge2VehicleDemo::~Hinge2VehicleDemo() {
    teardownPhysics();
    allVehicles.clear();
    drivableVehicles.clear();
    // Deleted directly, not through the shape disposal list: a railway
    // wheel deletes its own child shapes.
    for (int i = 0; i < releasedWheelShapes.size(); ++i) delete releasedWheelShapes[i];
    releasedWheelShapes.clear();
    // The world goes with the bases; its tick hook must not reach us after.
    if (tickScene == this) tickScene = nullptr;
}

void Hinge2VehicleDemo::setupPhysics() {
    initGraphics();
    shapeDrawer->textureEnabled = true;
    colorCompoundChildren = true;
    renderMode = 2;
    gContactAddedCallback = wheelContactCallback;
    shadowsEnabled = true;
    createWorld(false);
    createGround();
    resetScene();
    buildScene();
    updateMinCameraDistance();
    setCameraDistance(10.0f);
    cameraPitch = 22.5f;
    std::puts(sceneHelpText);
}

void Hinge2VehicleDemo::createWorld(bool softBody) {
    GlutDemoApplicationEx::createWorld(softBody);
    tickScene = this;
    if (world) world->setInternalTickCallback(physicsTickCallback, nullptr);
}

void Hinge2VehicleDemo::createGround() {
    btBoxShape* shape = new btBoxShape(btVector3(1000, 20, 1000));
    const unsigned int texture = TextureHelper::Get("./Media/ground.jpg");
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
    ground->setCollisionFlags(ground->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
    // Its top face, drawn in either render mode, hides what shadow volumes sweep below it.
    shadowFloor = ground;
}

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
    return ::buildVehicle(buildContext(), startTransform, numWheels, numSteered, driveMode, wheelType, wheelLayout,
                          chassisMesh, wheelMesh, hacdParams, flatNormals, chassisMass, wheelMass, massCenterOffset,
                          wheelOffset, wheelShift, wheelFriction, chassisShape, wheelShape, suspensionTravel);
}

void Hinge2VehicleDemo::buildScene() {
    const VehicleBuildContext context = buildContext();

    // One wheel model for every road vehicle; each refits it before building.
    btTriangleMeshEx wheelMesh;
    loadModel(wheelMesh, "./Media/wheel/wheel.obj", "Error. Can't load file \"wheel.obj\"");
    wheelMesh.centerAtOrigin();

    // Each builder appends its drivable vehicles; they are named as they come.
    auto nameNewVehicles = [this](const char* name) {
        while (drivableNames.size() < drivableVehicles.size()) drivableNames.push_back(name);
    };
    btTriangleMeshEx carMesh;
    if (loadModel(carMesh, "./Media/car/car.obj", "Error. Can't load file \"car.obj\""))
        buildCar(context, drivableVehicles, carMesh, wheelMesh);
    nameNewVehicles("car");

    btTriangleMeshEx truckMesh;
    btTriangleMeshEx trailerMesh;
    const bool truckLoaded =
        loadModel(truckMesh, "./Media/truck/engine/truckEngine.obj", "Error. I can't load \"truckEngine.obj\"");
    const bool trailerLoaded =
        loadModel(trailerMesh, "./Media/truck/trailer/truckTrailer.obj", "Error. I can't load \"truckTrailer.obj\"");
    if (truckLoaded || trailerLoaded)
        buildTruckAndTrailer(context, drivableVehicles, truckLoaded ? &truckMesh : nullptr,
                             trailerLoaded ? &trailerMesh : nullptr, wheelMesh);
    nameNewVehicles("truck");

    // The forklift's mesh is emptied by its builder and reused for the forks.
    btTriangleMeshEx forkliftMesh;
    if (loadModel(forkliftMesh, "./Media/forklift/forklift.obj", "Error. Can't load file \"forklift.obj\"")) {
        const Forklift forklift = buildForklift(context, drivableVehicles, forkliftMesh, wheelMesh);
        nameNewVehicles("forklift");
        if (loadModel(forkliftMesh, "./Media/forklift/forks.obj", "Error. Can't load file \"forks.obj\"")) {
            buildForks(context, forklift, forkliftMesh);
            // A missing block model is silently replaced by three boxes.
            btTriangleMeshEx blockMesh;
            const bool blockLoaded = blockMesh.loadFromFile("./Media/wooddenBlock/wooddenBlock.obj");
            buildWoodenBlocks(forklift.extents.x(), forkliftStartPosition(), blockLoaded ? &blockMesh : nullptr);
        }
    }

    // A train model that fails to load is reported; its vehicles are built
    // from the empty mesh all the same.
    btTriangleMeshEx trainWheelMesh;
    btTriangleMeshEx locomotiveMesh;
    btTriangleMeshEx wagonMesh;
    btTriangleMeshEx wagon2Mesh;
    loadModel(trainWheelMesh, "./Media/train/wheel/trainWheel.obj", "Error. Can't load file \"trainWheel.obj\"");
    loadModel(locomotiveMesh, "./Media/train/locomotive/trainLocomotive.obj",
              "Error. Can't load file \"trainLocomotive.obj\"");
    loadModel(wagonMesh, "./Media/train/wagon/trainWagon.obj", "Error. Can't load file \"trainWagon.obj\"");
    loadModel(wagon2Mesh, "./Media/train/wagon2/trainWagon2.obj", "Error. Can't load file \"trainWagon2.obj\"");
    buildRailwayAndTrains(context, drivableVehicles, trainWheelMesh, locomotiveMesh, wagonMesh, wagon2Mesh);
    // One locomotive per track, the first track's first.
    const char* const trainNames[] = {"train 1", "train 2"};
    for (int train = 0; drivableNames.size() < drivableVehicles.size(); ++train)
        drivableNames.push_back(train < 2 ? trainNames[train] : "train");
}

void Hinge2VehicleDemo::buildWoodenBlocks(btScalar forkliftWidth, const btVector3& forkliftStart,
                                          btTriangleMeshEx* blockMesh) {
    const btScalar X = 0.875f * forkliftWidth;
    btCollisionShape* shape = nullptr;
    if (blockMesh) {
        blockMesh->centerAtOrigin();
        blockMesh->scaleToHalfSize(btVector3(X, X / 2, X / 2));
        btHACDCompoundShapeParams params;
        params.minNumClusters = 3;
        params.addFacesPoints = false;
        shape = new btHACDCompoundShape(blockMesh->getMeshInterface(), params);
        attachShapeMesh(shape, *blockMesh, true, btVector3(1, 1, 1));
    } else {
        btCompoundShape* compound = new btCompoundShape(true);
        btBoxShape* body = new btBoxShape(btVector3(X, X / 2, X / 2));
        btBoxShape* end = new btBoxShape(btVector3(X / 14, 0.7f * X, 0.7f * X));
        compound->addChildShape(btTransform::getIdentity(), body);
        compound->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(-0.8f * X, 0, 0)), end);
        compound->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0.8f * X, 0, 0)), end);
        shape = compound;
    }
    const btScalar x0 = forkliftStart.x();
    const btScalar y0 = forkliftStart.y();
    const btScalar z0 = forkliftStart.z();
    for (int k = -5; k <= 4; ++k) {
        const btScalar x = x0 + 3 * X * k;
        const btVector3 positions[2] = {btVector3(x, y0, z0 + 15), btVector3(x, y0 + 1.5f * X, z0 + 15)};
        for (const btVector3& position : positions) {
            btRigidBody* block =
                createFilteredRigidBody(80, btTransform(btQuaternion::getIdentity(), position), shape, -1, -1);
            block->setFriction(2.0f);
            block->setRestitution(0);
        }
    }
}

void Hinge2VehicleDemo::updateMinCameraDistance() {
    minCameraDistance = 1;
    btHinge2Vehicle* vehicle = getActiveVehicle();
    btRigidBody* chassis = vehicle ? vehicle->getChassis() : nullptr;
    if (!chassis || !chassis->getCollisionShape()) return;
    btVector3 aabbMin, aabbMax;
    chassis->getCollisionShape()->getAabb(btTransform::getIdentity(), aabbMin, aabbMax);
    const btVector3 half = (aabbMax - aabbMin) * btScalar(0.5);
    minCameraDistance = std::sqrt(half.x() * half.x() + half.y() * half.y() + half.z() * half.z());
}

btHinge2Vehicle* Hinge2VehicleDemo::getActiveVehicle() const {
    if (activeVehicle < 0 || activeVehicle >= drivableVehicles.size()) return nullptr;
    return drivableVehicles[activeVehicle];
}
