/*
 * Builds the two trains and can queue the decompositions of their bodies beforehand. The meshes
 * are fitted once, and their extents then set start positions, wheel offsets and coupling pivots.
 * Each train begins with its locomotive; wagons are added behind it one by one, each joined to the
 * vehicle before it. Shapes made for the first vehicle of a model are kept in a TrainShapes shared
 * by both trains, and the locomotive supplies the wheel shape for the wagons. Planning repeats the
 * fitting and parameters used for building, so both describe the same decompositions.
 */
#include "vehicle/Trains.h"

#include <BulletDynamics/ConstraintSolver/btGeneric6DofConstraint.h>
#include <BulletDynamics/Dynamics/btDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include "decomposition/btHACDParallelDecomposer.h"
#include "mesh/btTriangleMeshEx.h"
#include "render/btCollisionObjectUserPointer.h"
#include "vehicle/Railway.h"
#include "vehicle/btHinge2Vehicle.h"

namespace {

const btScalar degree = SIMD_PI / 180;
// Bodies start with their bottom this high above the track plane.
const btScalar startHeight = 2.4f;
// Front of the locomotives, track frame, along the straight at x = 539.
const btScalar startFront = 147;
// Vertical play of a coupling, in the frame of the body ahead.
const btScalar couplingPlay = 0.2f;

struct TrainColours {
    btMeshMaterial colours[2];
    TrainColours() {
        colours[0].setFromColor(0.2f, 0.5f, 0.2f, false, 0.4f, 0.4f, 0.03125f);
        colours[1].setFromColor(0.2f, 0.2f, 0.5f, false, 0.4f, 0.4f, 0.03125f);
    }
};

btHACDCompoundShapeParams decomposition(int minNumClusters, bool addFacesPoints) {
    btHACDCompoundShapeParams params;
    params.minNumClusters = minNumClusters;
    params.addFacesPoints = addFacesPoints;
    return params;
}

// Shared by the builders and planTrainDecompositions.
btHACDCompoundShapeParams locomotiveDecomposition() { return decomposition(5, true); }
btHACDCompoundShapeParams wagonDecomposition() { return decomposition(2, false); }
btHACDCompoundShapeParams wagon2Decomposition() { return decomposition(5, true); }

// Start frame of a train vehicle whose model centre is at (x, y, z) of the
// track frame.
btTransform trainStart(int track, const btVector3& position) {
    // The whole track transform places the position, but the half turn is multiplied on the right
    // of the rotation alone. It therefore turns the vehicle about its own vertical axis without
    // moving it, and on track 1 the model's +z end faces -z of the track.
    const btTransform placement = trackTransform();
    btQuaternion rotation = placement.getRotation();
    if (track != 0) rotation *= btQuaternion(btVector3(0, 1, 0), SIMD_PI);
    return btTransform(rotation, placement * position);
}

btCollisionShape* firstWheelShape(const btHinge2Vehicle* vehicle) {
    if (vehicle->steeredWheels.size() > 0) return vehicle->steeredWheels[0]->getCollisionShape();
    if (vehicle->otherWheels.size() > 0) return vehicle->otherWheels[0]->getCollisionShape();
    return nullptr;
}

// Centring comes before the half turn so that the body turns about its own middle. A second call
// would turn the model back again, so each mesh or copy goes through here once.
void fitBody(btTriangleMeshEx& mesh) {
    mesh.centerAtOrigin();
    mesh.rotate(btQuaternion(btVector3(0, 1, 0), SIMD_PI));
    mesh.scaleToWidth(3);
}

}  // namespace

TrainModels fitTrainModels(btTriangleMeshEx& wheel, btTriangleMeshEx& locomotive, btTriangleMeshEx& wagon,
                           btTriangleMeshEx& wagon2) {
    wheel.centerAtOrigin();
    wheel.scaleToSize(btVector3(0.525f, 0.84f, 0.84f));
    fitBody(locomotive);
    fitBody(wagon);
    fitBody(wagon2);
    TrainModels models;
    models.wheel = &wheel;
    models.locomotive = &locomotive;
    models.wagon = &wagon;
    models.wagon2 = &wagon2;
    // Measured after fitting, because buildTrain derives heights, spacings and pivots from the
    // final size.
    models.locomotiveExtents = locomotive.getExtents();
    models.wagonExtents = wagon.getExtents();
    models.wagon2Extents = wagon2.getExtents();
    return models;
}

btMeshMaterial* trainColour(int track) {
    // Made on the first call and kept until the program ends, since the vehicles' material arrays
    // hold bare pointers to these paints.
    static TrainColours colours;
    return &colours.colours[track == 0 ? 0 : 1];
}

// The tracks lie 2.625 either side of x = 539, so bodies 3 wide pass with 2.25 between them.
btScalar trainLateralPosition(int track) { return track == 0 ? 541.625f : 536.375f; }

btScalar trainDirection(int track) { return track == 0 ? 1 : -1; }

btAlignedObjectArray<btHinge2Vehicle*> buildTrain(const VehicleBuildContext& context,
                                                  btAlignedObjectArray<btHinge2Vehicle*>& drivableVehicles,
                                                  TrainModels& models, TrainShapes& shapes, int track, int numWagons,
                                                  btAlignedObjectArray<btGeneric6DofConstraint*>* couplings) {
    btAlignedObjectArray<btHinge2Vehicle*> train;
    if (!models.wheel || !models.locomotive || !models.wagon || !models.wagon2) return train;
    const btScalar x = trainLateralPosition(track);
    const btScalar direction = trainDirection(track);
    // The body height cancels out of the wheel height: 0.5 Hl + 2.4 - 0.5 Hl - 0.21 puts the wheel
    // centres 2.19 above the track plane. The wagons work the same way.
    const btScalar Hl = models.locomotiveExtents.y();
    const btScalar Ll = models.locomotiveExtents.z();
    const btVector3 zero(0, 0, 0);

    // The locomotive: rear pair driven, wheel centres on the rails.
    btHinge2Vehicle* locomotive = buildVehicle(
        context, trainStart(track, btVector3(x, 0.5f * Hl + startHeight, direction * (startFront - Ll))), 4, 2, 1,
        WHEEL_TRAIN, WHEEL_LAYOUT_FRONT_AXLE, *models.locomotive, *models.wheel, locomotiveDecomposition(), true, 400, 15,
        btVector3(0, -0.4f * Hl, 0), btVector3(1.5f, -0.5f * Hl - 0.21f, 0.45f * Ll - 0.84f), zero, 0.2f,
        shapes.locomotive, shapes.wheel, -1);
    // Kept for the next train. The children of this shape are already shifted by the mass centre
    // offset and buildVehicle does not shift a shape it is given, so every reuse must pass the
    // same offset.
    if (!shapes.locomotive) shapes.locomotive = locomotive->getChassis()->getCollisionShape();
    if (!shapes.wheel) shapes.wheel = firstWheelShape(locomotive);
    for (int i = 0; i < locomotive->otherWheels.size(); ++i) locomotive->otherWheels[i]->setFriction(20);
    locomotive->maxForwardVelocity = 70;
    locomotive->maxBackwardVelocity = -70;
    // The rails steer the bogies within these limits.
    locomotive->setSteeringLimits(-5 * degree, 5 * degree, 0);
    locomotive->setSteeringLimits(-1.5f * degree, 1.5f * degree, 1);
    locomotive->setEngine(70, 15);
    locomotive->keepEngineAsStart();
    locomotive->steeringLocked = true;
    train.push_back(locomotive);
    drivableVehicles.push_back(locomotive);
    // Its third sub-part is the body paint.
    btMeshGraphicsOptions* paint = btCollisionObjectUserPointer::getGraphicsOptions(locomotive->getChassis());
    // Entries go by sub-part index; two nulls fill places 0 and 1 so that the paint lands at 2.
    paint->materialArray.push_back(nullptr);
    paint->materialArray.push_back(nullptr);
    paint->materialArray.push_back(trainColour(track));

    for (int j = 1; j <= numWagons; ++j) {
        const bool odd = j % 2 == 1;
        btTriangleMeshEx& mesh = odd ? *models.wagon2 : *models.wagon;
        const btVector3& extents = odd ? models.wagon2Extents : models.wagonExtents;
        // A reference into shapes, so the assignment after the build fills the cache itself and
        // later wagons of this model find it.
        btCollisionShape*& shape = odd ? shapes.wagon2 : shapes.wagon;
        const btScalar H = extents.y();
        const btScalar L = extents.z();
        // The first wagon's centre lies Ll behind the locomotive's, and later ones follow at 1.2
        // L. With Ll = 20 and both wagon models 15 long, track 0 has its first three wagons at z =
        // 107, 89 and 71.
        const btScalar z = direction * (startFront - 2 * Ll - 1.2f * L * btScalar(j - 1));
        btHinge2Vehicle* wagon = buildVehicle(
            context, trainStart(track, btVector3(x, 0.5f * H + startHeight, z)), 4, 2, 0, WHEEL_TRAIN,
            WHEEL_LAYOUT_FRONT_AXLE, mesh, *models.wheel, odd ? wagon2Decomposition() : wagonDecomposition(), true,
            100, 10, btVector3(0, -0.35f * H, 0), btVector3(1.5f, -0.5f * H - 0.21f, 0.5f * L - 0.42f), zero, 0.2f,
            shape, shapes.wheel, -1);
        if (!shape) shape = wagon->getChassis()->getCollisionShape();
        wagon->setSteeringLimits(-2.5f * degree, 2.5f * degree, 2);
        wagon->steeringLocked = true;
        wagon->engineLocked = true;
        // Its first sub-part is the body paint.
        btCollisionObjectUserPointer::getGraphicsOptions(wagon->getChassis())
            ->materialArray.push_back(trainColour(track));

        // Joint at the bottom, 0.1 L beyond the facing ends: a ball joint that
        // leaves the relative height free within couplingPlay, so that every
        // wagon rests on its own four wheels instead of being held up by the
        // chain (a rigid wagon coupled at both ends is over-constrained).
        btHinge2Vehicle* previous = train[train.size() - 1];
        // Pivots are in the body frame, whose origin is the mass centre. On the locomotive that is
        // 0.4 Hl below the middle, so another 0.1 Hl reaches the bottom; on a wagon 0.35 H + 0.15
        // H does the same. A changed mass offset needs a changed pivot. Between wagons of equal
        // length the two reaches of 0.6 L add up to the 1.2 L spacing, so the joint starts
        // unstretched.
        const btVector3 pivotInPrevious =
            j == 1 ? btVector3(0, -0.1f * Hl, -0.6f * L) : btVector3(0, -0.15f * H, -0.6f * L);
        const btTransform frameInPrevious(btQuaternion::getIdentity(), pivotInPrevious);
        const btTransform frameInWagon(btQuaternion::getIdentity(), btVector3(0, -0.15f * H, 0.6f * L));
        btGeneric6DofConstraint* coupling = new btGeneric6DofConstraint(*previous->getChassis(), *wagon->getChassis(),
                                                                        frameInPrevious, frameInWagon, true);
        // Equal limits of 0 lock x and z, which carry the pull along the train; only y can slide,
        // by 0.2 either way.
        coupling->setLinearLowerLimit(btVector3(0, -couplingPlay, 0));
        coupling->setLinearUpperLimit(btVector3(0, couplingPlay, 0));
        // Lower above upper: every rotation free.
        coupling->setAngularLowerLimit(btVector3(1, 1, 1));
        coupling->setAngularUpperLimit(btVector3(-1, -1, -1));
        if (context.world) context.world->addConstraint(coupling, false);
        coupling->setDbgDrawSize(0.1f * L);
        if (couplings) couplings->push_back(coupling);
        train.push_back(wagon);
    }
    return train;
}

void buildRailwayAndTrains(const VehicleBuildContext& context, btAlignedObjectArray<btHinge2Vehicle*>& drivableVehicles,
                           btTriangleMeshEx& wheelMesh, btTriangleMeshEx& locomotiveMesh, btTriangleMeshEx& wagonMesh,
                           btTriangleMeshEx& wagon2Mesh) {
    buildRailway(context.world, context.drawer);
    TrainModels models = fitTrainModels(wheelMesh, locomotiveMesh, wagonMesh, wagon2Mesh);
    // Declared outside the loop so that the second train reuses the shapes of the first and
    // decomposes nothing.
    TrainShapes shapes;
    const int wagons[2] = {12, 8};
    for (int track = 0; track < 2; ++track) buildTrain(context, drivableVehicles, models, shapes, track, wagons[track]);
}

void planTrainDecompositions(btHACDParallelDecomposer& plan, std::list<btTriangleMeshEx>& copies,
                             const btTriangleMeshEx& locomotiveMesh, const btTriangleMeshEx& wagonMesh,
                             const btTriangleMeshEx& wagon2Mesh) {
    const btTriangleMeshEx* models[3] = {&locomotiveMesh, &wagonMesh, &wagon2Mesh};
    const char* names[3] = {"locomotive", "wagon", "wagon2"};
    const btHACDCompoundShapeParams params[3] = {locomotiveDecomposition(), wagonDecomposition(),
                                                 wagon2Decomposition()};
    // One-core times (ms) of the shipped models, which order the parallel
    // jobs; another model only gets a worse order.
    const double expectedMs[3] = {72, 153, 134};
    for (int i = 0; i < 3; ++i) {
        // A std::list does not move its elements when it grows, so the mesh interfaces already
        // handed to the plan stay valid. Wheels need no entry: their shapes come from radius and
        // width alone.
        copies.push_back(*models[i]);
        fitBody(copies.back());
        plan.add(names[i], *copies.back().getMeshInterface(), params[i], expectedMs[i]);
    }
}
