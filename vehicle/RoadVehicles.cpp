#include "vehicle/RoadVehicles.h"

#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>
#include <BulletDynamics/ConstraintSolver/btSliderConstraint.h>
#include <BulletDynamics/Dynamics/btDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include "decomposition/btHACDCompoundShape.h"
#include "decomposition/btHACDParallelDecomposer.h"
#include "mesh/btTriangleMeshEx.h"
#include "render/GL_MyShapeDrawer.h"
#include "render/btCollisionObjectUserPointer.h"
#include "vehicle/ForkRecord.h"
#include "vehicle/RigidBodyFactory.h"
#include "vehicle/btHinge2Vehicle.h"

namespace {

const btVector3 zero(0, 0, 0);
const btQuaternion halfTurnAboutY(btVector3(0, 1, 0), SIMD_PI);
// Largest fork motor impulse per substep (3,600 N): forks (30 kg) with a
// stack of two wooden blocks (80 kg each) weigh 1,864 N, and the motor must
// also lift them to speed. 8 (480 N) could not lift even one block.
const float forkMotorImpulse = 60;

// One-core times (ms) of the shipped models' decompositions, which order the
// parallel jobs; another model only gets a worse order.
const double carDecompositionMs = 27, truckDecompositionMs = 53, trailerDecompositionMs = 17,
             forkliftDecompositionMs = 38, forksDecompositionMs = 5;

btHACDCompoundShapeParams decomposition(int minNumClusters, bool addFacesPoints) {
    btHACDCompoundShapeParams params;
    params.minNumClusters = minNumClusters;
    params.addFacesPoints = addFacesPoints;
    return params;
}

// The fittings and decomposition settings of the models, shared by the
// builders and by planRoadVehicleDecompositions, which must ask for exactly
// what the builders will.
void fitCar(btTriangleMeshEx& carMesh) {
    carMesh.centerAtOrigin();
    carMesh.scaleToHeight(1.5f);
}
btHACDCompoundShapeParams carDecomposition() { return decomposition(2, true); }

btVector3 fitTruck(btTriangleMeshEx& truckMesh) {
    truckMesh.centerAtOrigin();
    truckMesh.scaleToHeight(3);
    truckMesh.rotate(halfTurnAboutY);
    return truckMesh.getExtents();
}
btHACDCompoundShapeParams truckDecomposition() { return decomposition(2, false); }

// Without a truck the trailer keeps its own size.
void fitTrailer(btTriangleMeshEx& trailerMesh, const btVector3* truckExtents) {
    trailerMesh.centerAtOrigin();
    trailerMesh.rotate(halfTurnAboutY);
    if (truckExtents) trailerMesh.scaleToWidth(truckExtents->x());
}
btHACDCompoundShapeParams trailerDecomposition() { return decomposition(2, false); }

// Not centred: the model's own origin stays the model origin.
btVector3 fitForklift(btTriangleMeshEx& forkliftMesh) {
    forkliftMesh.scaleToHeight(3);
    return forkliftMesh.getExtents();
}
btHACDCompoundShapeParams forkliftDecomposition() { return decomposition(11, true); }

void fitForks(btTriangleMeshEx& forksMesh, const btVector3& forkliftExtents) {
    forksMesh.scaleToWidth(btScalar(2) / 3 * forkliftExtents.x());
    forksMesh.centerAtOrigin();
    const btVector3 h = forksMesh.getHalfExtents();
    // The model's origin goes to the middle of its bottom rear edge.
    forksMesh.translate(btVector3(0, h.y(), h.z()));
}
btHACDCompoundShapeParams forksDecomposition() { return decomposition(4, true); }

btTransform uprightAt(const btVector3& origin) { return btTransform(btQuaternion::getIdentity(), origin); }

btCollisionShape* firstWheelShape(const btHinge2Vehicle* vehicle) {
    if (vehicle->steeredWheels.size() > 0) return vehicle->steeredWheels[0]->getCollisionShape();
    if (vehicle->otherWheels.size() > 0) return vehicle->otherWheels[0]->getCollisionShape();
    return nullptr;
}

}  // namespace

btHinge2Vehicle* buildCar(const VehicleBuildContext& context, btAlignedObjectArray<btHinge2Vehicle*>& drivableVehicles,
                          btTriangleMeshEx& carMesh, btTriangleMeshEx& wheelMesh) {
    fitCar(carMesh);
    wheelMesh.scaleToHeight(0.75f);
    btHinge2Vehicle* car = buildVehicle(context, uprightAt(carStartPosition()), 4, 2, 0, WHEEL_CYLINDER,
                                        WHEEL_LAYOUT_FRONT_AXLE, carMesh, wheelMesh, carDecomposition(), true, -1,
                                        -1, btVector3(0, -0.225f, 0), zero, zero, 1.0f, nullptr, nullptr, -1);
    drivableVehicles.push_back(car);
    car->brake();
    return car;
}

TruckAndTrailer buildTruckAndTrailer(const VehicleBuildContext& context,
                                     btAlignedObjectArray<btHinge2Vehicle*>& drivableVehicles,
                                     btTriangleMeshEx* truckMesh, btTriangleMeshEx* trailerMesh,
                                     btTriangleMeshEx& wheelMesh) {
    TruckAndTrailer result;
    if (truckMesh) {
        const btVector3 E = fitTruck(*truckMesh);
        result.truckExtents = E;
        wheelMesh.scaleToWidth(0.2f * E.x());
        btHinge2Vehicle* truck = buildVehicle(
            context, uprightAt(truckStartPosition()), 6, 2, 1, WHEEL_TYRE, WHEEL_LAYOUT_FRONT_AXLE, *truckMesh,
            wheelMesh, truckDecomposition(), false, 750, 37.5f, btVector3(0, -0.75f, 0.25f * E.z()),
            btVector3(0.45f * E.x(), -0.55f * E.y(), 0.4f * E.z()), zero, 2.0f, nullptr, nullptr, -1);
        drivableVehicles.push_back(truck);
        truck->maxForwardVelocity = 27;
        truck->maxBackwardVelocity = -10;
        truck->brake();
        result.truck = truck;
    }

    if (trailerMesh) {
        btVector3 truckExtents = result.truckExtents;
        fitTrailer(*trailerMesh, result.truck ? &truckExtents : nullptr);
        if (!result.truck) {
            // No truck to fit to: the trailer keeps its size, its wheels are
            // fitted as the truck's would be and its front end is at the
            // truck's start.
            truckExtents = btVector3(trailerMesh->getExtents().x(), trailerMesh->getExtents().y(), 0);
            wheelMesh.scaleToWidth(0.2f * truckExtents.x());
        }
        const btVector3 E = trailerMesh->getExtents();
        result.trailerExtents = E;
        const btScalar Ht = truckExtents.y();
        const btScalar Lt = truckExtents.z();
        btCollisionShape* wheelShape = result.truck ? firstWheelShape(result.truck) : nullptr;
        const btVector3 start = truckStartPosition() + btVector3(0, 2, -0.35f * Lt - 0.5f * E.z());
        btHinge2Vehicle* trailer = buildVehicle(context, uprightAt(start), 4, 0, 0, WHEEL_TYRE, WHEEL_LAYOUT_REAR_GROUP,
                                                *trailerMesh, wheelMesh, trailerDecomposition(), true, 300, 37.5f,
                                                btVector3(0, -0.35f * E.y(), -0.25f * E.z()),
                                                btVector3(0.45f * E.x(), -0.45f * E.y() - 0.15625f * Ht, 0.45f * E.z()),
                                                zero, 2.0f, nullptr, wheelShape, -1);
        trailer->engineLocked = true;
        trailer->steeringLocked = true;
        result.trailer = trailer;
    }

    if (result.truck && result.trailer && context.world) {
        const btVector3& T = result.truckExtents;
        const btVector3& R = result.trailerExtents;
        // Pivots in the centre-of-mass frames: 0.15 Lt ahead of the truck's
        // rear end; the joint pulls the trailer into place in the first steps.
        const btVector3 pivotInTruck(0, 0.75f - 0.3f * T.y(), -0.6f * T.z());
        const btVector3 pivotInTrailer(0, -0.0125f * R.y(), 0.75f * R.z() - 0.15f * T.z());
        const btVector3 up(0, 1, 0);
        btHingeConstraint* hitch = new btHingeConstraint(*result.truck->getChassis(), *result.trailer->getChassis(),
                                                         pivotInTruck, pivotInTrailer, up, up, false);
        context.world->addConstraint(hitch, true);
        hitch->setLimit(-SIMD_HALF_PI, SIMD_HALF_PI, 0.9f, 0.3f, 1.0f);
        result.hitch = hitch;
        // Braked again now that it tows: it parks with the trailer.
        result.truck->brake();
    }
    return result;
}

Forklift buildForklift(const VehicleBuildContext& context, btAlignedObjectArray<btHinge2Vehicle*>& drivableVehicles,
                       btTriangleMeshEx& forkliftMesh, btTriangleMeshEx& wheelMesh) {
    Forklift result;
    const btVector3 E = fitForklift(forkliftMesh);
    wheelMesh.scaleToHeight(1.5f);
    const btVector3 W = wheelMesh.getExtents();
    result.extents = E;
    btHinge2Vehicle* forklift = buildVehicle(
        context, uprightAt(forkliftStartPosition()), 4, 2, 0, WHEEL_CYLINDER, WHEEL_LAYOUT_REAR_AXLE, forkliftMesh,
        wheelMesh, forkliftDecomposition(), true, 400, 20, btVector3(0, -1.2f, -0.125f * E.z()),
        btVector3(0.5f * E.x() - 0.35f * W.x(), 0.55f * W.y() - 0.5f * E.y(), 0.425f * E.z() - 0.5f * W.z()), zero,
        1.0f, nullptr, nullptr, 0.075f);
    drivableVehicles.push_back(forklift);
    forklift->maxForwardVelocity = 10;
    forklift->maxBackwardVelocity = -7.5f;
    forklift->brake();
    forkliftMesh.clear();
    result.vehicle = forklift;
    return result;
}

ForkRecord* buildForks(const VehicleBuildContext& context, const Forklift& forklift, btTriangleMeshEx& forksMesh) {
    if (!forklift.vehicle || !forklift.vehicle->getChassis()) return nullptr;
    const btScalar Lf = forklift.extents.z();
    fitForks(forksMesh, forklift.extents);
    const btVector3 h = forksMesh.getHalfExtents();

    btHACDCompoundShape* shape = new btHACDCompoundShape(forksMesh.getMeshInterface(), forksDecomposition());
    if (context.drawer) context.drawer->attachShapeMesh(shape, forksMesh, true, btVector3(1, 1, 1));
    btRigidBody* forks =
        createFilteredRigidBody(context.world, context.contactProcessingThreshold, 30,
                                uprightAt(forkliftStartPosition() + btVector3(0, 0, 0.6575f * Lf)), shape, -1, -1);
    forks->setFriction(0.75f);
    forks->setRestitution(0);

    // Both frames turned a quarter about z: the slider axis (their x) is
    // vertical. The chassis frame is at model height 0, as the centre of mass
    // lies 1.2 below the model origin.
    btRigidBody* chassis = forklift.vehicle->getChassis();
    const btQuaternion quarterAboutZ(btVector3(0, 0, 1), SIMD_HALF_PI);
    const btTransform frameInChassis(quarterAboutZ, btVector3(0, 1.2f, 0.6575f * Lf));
    const btTransform frameInForks(quarterAboutZ, btVector3(0, h.y(), 0));
    btSliderConstraint* slider = new btSliderConstraint(*chassis, *forks, frameInChassis, frameInForks, true);
    // Locked until F7 or F8, and never turning about the axis.
    slider->setLowerLinLimit(-0.45f);
    slider->setUpperLinLimit(-0.45f);
    slider->setLowerAngLimit(0);
    slider->setUpperAngLimit(0);
    // A locked load stays put instead of bouncing on the limit.
    slider->setRestitutionLimLin(0);
    if (context.world) context.world->addConstraint(slider, false);

    ForkRecord* record = new ForkRecord{slider, -0.45f, 2.5f, forkMotorImpulse, 1.75f};
    forkRecords.push_back(record);
    btCollisionObjectUserPointer::setUserValue(chassis, forkRecords.size());
    return record;
}

btVector3 planRoadVehicleDecompositions(btHACDParallelDecomposer& plan, std::list<btTriangleMeshEx>& copies,
                                       const btTriangleMeshEx* carMesh, const btTriangleMeshEx* truckMesh,
                                       const btTriangleMeshEx* trailerMesh, const btTriangleMeshEx* forkliftMesh,
                                       const btTriangleMeshEx* forksMesh) {
    auto fitted = [&copies](const btTriangleMeshEx& model) -> btTriangleMeshEx& {
        copies.push_back(model);
        return copies.back();
    };
    if (carMesh) {
        btTriangleMeshEx& car = fitted(*carMesh);
        fitCar(car);
        plan.add("car", *car.getMeshInterface(), carDecomposition(), carDecompositionMs);
    }
    btVector3 truckExtents(0, 0, 0);
    if (truckMesh) {
        btTriangleMeshEx& truck = fitted(*truckMesh);
        truckExtents = fitTruck(truck);
        plan.add("truck", *truck.getMeshInterface(), truckDecomposition(), truckDecompositionMs);
    }
    if (trailerMesh) {
        btTriangleMeshEx& trailer = fitted(*trailerMesh);
        fitTrailer(trailer, truckMesh ? &truckExtents : nullptr);
        plan.add("trailer", *trailer.getMeshInterface(), trailerDecomposition(), trailerDecompositionMs);
    }
    btVector3 forkliftExtents(0, 0, 0);
    if (forkliftMesh) {
        btTriangleMeshEx& forklift = fitted(*forkliftMesh);
        forkliftExtents = fitForklift(forklift);
        plan.add("forklift", *forklift.getMeshInterface(), forkliftDecomposition(), forkliftDecompositionMs);
        if (forksMesh) {
            btTriangleMeshEx& forks = fitted(*forksMesh);
            fitForks(forks, forkliftExtents);
            plan.add("forks", *forks.getMeshInterface(), forksDecomposition(), forksDecompositionMs);
        }
    }
    return forkliftExtents;
}
