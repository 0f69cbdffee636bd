#pragma once
// A world for the scene-building operations (road vehicles, railway,
// trains): the physics fixture's world and ground, the builder's context and
// the scene's vehicle lists, stepped the way the scene steps (driving
// commands, then update, then one fixed 1/60 s substep). At the end it
// releases, in order, the vehicles (wheels and joints), every other
// constraint, every body and collision object but the ground (with their
// graphics records), the fork records, and every shape once. Bodies of the
// physics fixture itself other than the ground must not be left in the world.
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <btBulletDynamicsCommon.h>

#include <functional>
#include <set>
#include <string>

#include "mesh/btTriangleMeshEx.h"
#include "render/btCollisionObjectUserPointer.h"
#include "support/PhysicsWorld.h"
#include "vehicle/ForkRecord.h"
#include "vehicle/VehicleBuilder.h"
#include "vehicle/WheelContactCallback.h"
#include "vehicle/btHinge2Vehicle.h"
#include "vehicle/btMyDefaultMotionState.h"

namespace vehicle_test {

struct SceneBuildWorld {
    quorvel_test::PhysicsWorld physics;
    btRigidBody* ground = nullptr;
    btAlignedObjectArray<btHinge2Vehicle*> allVehicles;
    btAlignedObjectArray<btHinge2Vehicle*> drivableVehicles;
    VehicleBuildContext context;

    // withGround: a 1000 x 1000 ground (friction 0.75) at y = 0. The railway
    // lies partly beyond it; trains do not need it.
    explicit SceneBuildWorld(bool withGround = true) {
        if (withGround) ground = physics.addGround(0.75f);
        context.world = physics.world();
        context.contactProcessingThreshold = 1e18f;
        context.allVehicles = &allVehicles;
        gContactAddedCallback = wheelContactCallback;
    }

    ~SceneBuildWorld() {
        btDiscreteDynamicsWorld* world = physics.world();
        std::set<btCollisionShape*> shapes;
        for (int i = 0; i < allVehicles.size(); ++i) {
            btHinge2Vehicle* vehicle = allVehicles[i];
            for (int w = 0; w < vehicle->steeredWheels.size(); ++w)
                shapes.insert(vehicle->steeredWheels[w]->getCollisionShape());
            for (int w = 0; w < vehicle->otherWheels.size(); ++w)
                shapes.insert(vehicle->otherWheels[w]->getCollisionShape());
            delete vehicle;
        }
        for (int i = world->getNumConstraints() - 1; i >= 0; --i) {
            btTypedConstraint* constraint = world->getConstraint(i);
            world->removeConstraint(constraint);
            delete constraint;
        }
        btCollisionObjectArray& objects = world->getCollisionObjectArray();
        for (int i = objects.size() - 1; i >= 0; --i) {
            btCollisionObject* object = objects[i];
            if (object == ground) continue;
            shapes.insert(object->getCollisionShape());
            btCollisionObjectUserPointer::deleteUserPointer(object);
            btRigidBody* body = btRigidBody::upcast(object);
            if (body) {
                world->removeRigidBody(body);
                delete body->getMotionState();
            } else {
                world->removeCollisionObject(object);
            }
            delete object;
        }
        deleteForkRecords();
        for (btCollisionShape* shape : shapes) {
            if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE &&
                std::string(shape->getName()) == "btHACDCompoundShape") {
                btCompoundShape* compound = static_cast<btCompoundShape*>(shape);
                for (int c = 0; c < compound->getNumChildShapes(); ++c) delete compound->getChildShape(c);
            }
            delete shape;
        }
        gContactAddedCallback = nullptr;
    }

    // The scene's tick for `seconds`: commands for the driven vehicle (may be
    // empty), its update, one substep; check runs after every substep and
    // returns false to stop early.
    void run(btScalar seconds, btHinge2Vehicle* driven, const std::function<void(btHinge2Vehicle&)>& commands = {},
             const std::function<bool()>& check = {}) {
        const int steps = int(seconds * 60 + 0.5f);
        for (int i = 0; i < steps; ++i) {
            if (driven) {
                if (commands) commands(*driven);
                driven->update();
            }
            physics.step();
            if (check && !check()) return;
        }
    }
};

// A mesh of one box with the given full extents, centred at the origin.
inline btTriangleMeshEx boxModel(const btVector3& extents) {
    btTriangleMeshEx mesh;
    mesh.addBox(extents / 2);
    return mesh;
}

// A model read from ./Media; the test fails when it is missing.
inline btTriangleMeshEx mediaModel(const char* path) {
    btTriangleMeshEx mesh;
    EXPECT_TRUE(mesh.loadObj(path)) << path;
    return mesh;
}

// Model-frame transform of a vehicle's chassis (its centre-of-mass frame when
// the model origin is the centre of mass).
inline btTransform modelTransform(const btRigidBody* chassis) {
    const btMyDefaultMotionState* state = dynamic_cast<const btMyDefaultMotionState*>(chassis->getMotionState());
    if (state) return state->getModelTransform();
    return chassis->getWorldTransform();
}

}  // namespace vehicle_test
