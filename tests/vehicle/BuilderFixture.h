/*
 * Prepares a world with ground, a build context and two box meshes, then hands them to
 * buildVehicle with the settings of an Options object. Cleanup walks allVehicles, which the
 * builder reaches through the context, so a vehicle has to be in that list to be released. The
 * ground stays with PhysicsWorld, which is destroyed after the destructor body has run.
 */
#pragma once
// Builds vehicles from box meshes into the physics fixture's world and
// releases everything the builder made, in the right order, at the end.
#include <BulletCollision/CollisionShapes/btCompoundShape.h>

#include <set>

#include "mesh/btTriangleMeshEx.h"
#include "support/PhysicsWorld.h"
#include "vehicle/VehicleBuilder.h"
#include "vehicle/btHinge2Vehicle.h"

namespace vehicle_test {

// The context holds pointers to the world and to allVehicles inside this object, so neither it nor
// a built vehicle may be used after the fixture is gone.
struct BuiltVehicles {
    quorvel_test::PhysicsWorld physics;
    btAlignedObjectArray<btHinge2Vehicle*> allVehicles;
    VehicleBuildContext context;
    btTriangleMeshEx chassisMesh;
    btTriangleMeshEx wheelMesh;

    // Chassis box of the given extents; wheel box with its axle along x.
    BuiltVehicles(const btVector3& chassisExtents, const btVector3& wheelExtents) {
        physics.addGround(1.0f);
        context.world = physics.world();
        context.contactProcessingThreshold = 1e18f;
        context.allVehicles = &allVehicles;
        // A zero vector leaves the mesh empty. Otherwise half the extents are passed on: (2, 1, 4)
        // becomes (1, 0.5, 2).
        if (chassisExtents.length2() > 0) chassisMesh.addBox(chassisExtents / 2);
        if (wheelExtents.length2() > 0) wheelMesh.addBox(wheelExtents / 2);
    }

    ~BuiltVehicles() {
        // A set, because several wheels or vehicles can share one shape, which must be deleted
        // only once.
        std::set<btCollisionShape*> shapes;
        for (int i = 0; i < allVehicles.size(); ++i) {
            btHinge2Vehicle* vehicle = allVehicles[i];
            for (int w = 0; w < vehicle->steeredWheels.size(); ++w)
                shapes.insert(vehicle->steeredWheels[w]->getCollisionShape());
            for (int w = 0; w < vehicle->otherWheels.size(); ++w)
                shapes.insert(vehicle->otherWheels[w]->getCollisionShape());
            // Everything needed from the vehicle, the wheel shapes and this pointer, is read
            // before the vehicle is deleted. The chassis body outlives it and is taken out of the
            // world before being freed, as the world keeps a pointer to it.
            btRigidBody* chassis = vehicle->getChassis();
            delete vehicle;
            shapes.insert(chassis->getCollisionShape());
            physics.world()->removeRigidBody(chassis);
            delete chassis->getMotionState();
            delete chassis;
        }
        // Shapes go last, when the bodies using them no longer exist.
        for (btCollisionShape* shape : shapes) {
            if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE &&
                std::string(shape->getName()) == "btHACDCompoundShape") {
                // btCompoundShape does not delete its children, so those of a compound with this
                // name are freed here first. Children of other compounds are left to whoever made
                // them.
                btCompoundShape* compound = static_cast<btCompoundShape*>(shape);
                for (int c = 0; c < compound->getNumChildShapes(); ++c) delete compound->getChildShape(c);
            }
            delete shape;
        }
    }

    // Settings for one build, where a test changes only what it cares about. A chassisShape or
    // wheelShape that ends up on a built vehicle is deleted by the fixture, so the test must not
    // delete it too.
    struct Options {
        unsigned short numWheels = 4;
        unsigned short numSteered = 2;
        unsigned short driveMode = 0;
        unsigned short wheelType = 0;
        unsigned short layout = 0;
        btScalar chassisMass = -1;
        btScalar wheelMass = -1;
        btVector3 massCenterOffset = btVector3(0, 0, 0);
        btVector3 wheelOffset = btVector3(0, 0, 0);
        btVector3 wheelShift = btVector3(0, 0, 0);
        btScalar wheelFriction = 1;
        btCollisionShape* chassisShape = nullptr;
        btCollisionShape* wheelShape = nullptr;
        btScalar suspensionTravel = -1;
        btTransform start = btTransform::getIdentity();
    };

    btHinge2Vehicle* build(const Options& o) {
        btHACDCompoundShapeParams params;
        // Arguments go by position and many neighbours share a type, so swapping two of them would
        // still compile.
        return buildVehicle(context, o.start, o.numWheels, o.numSteered, o.driveMode, o.wheelType, o.layout,
                            chassisMesh, wheelMesh, params, true, o.chassisMass, o.wheelMass, o.massCenterOffset,
                            o.wheelOffset, o.wheelShift, o.wheelFriction, o.chassisShape, o.wheelShape,
                            o.suspensionTravel);
    }
};

// Wheels in the order the builder made them (steered first, then the others,
// which is creation order).
inline btAlignedObjectArray<btRigidBody*> wheelsOf(const btHinge2Vehicle* vehicle) {
    // With two steered and two other wheels, indices 0 and 1 are the steered ones and 2 and 3 the
    // others. The array holds plain pointers, valid only while the vehicle's wheels exist.
    btAlignedObjectArray<btRigidBody*> wheels;
    for (int i = 0; i < vehicle->steeredWheels.size(); ++i) wheels.push_back(vehicle->steeredWheels[i]);
    for (int i = 0; i < vehicle->otherWheels.size(); ++i) wheels.push_back(vehicle->otherWheels[i]);
    return wheels;
}

}  // namespace vehicle_test
