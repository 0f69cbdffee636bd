// Centre-of-mass and model frames of the chassis motion state.
#include "vehicle/btMyDefaultMotionState.h"

#include <gtest/gtest.h>

#include "support/PhysicsWorld.h"

namespace {

// Checks that the motion state keeps two frames apart: the centre-of-mass frame that physics reads
// and writes through getWorldTransform and setWorldTransform, and the model frame derived from it.
// The constructor and setModelTransform take a model frame and move its origin by the rotated
// offset, and getModelTransform undoes that move. Fixed poses with hand-computed results come
// first, then a simulated rigid body drives the same path. Transforms are compared by origin and
// basis columns, so two quaternions of opposite sign for one rotation count as equal.
void expectSameTransform(const btTransform& a, const btTransform& b) {
    EXPECT_NEAR_VEC(a.getOrigin(), b.getOrigin(), 1e-5f);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR_VEC(a.getBasis().getColumn(i), b.getBasis().getColumn(i), 1e-5f);
}

TEST(btMyDefaultMotionState, ZeroOffsetGivesOneFrame) {
    const btTransform start(btQuaternion(btVector3(0, 1, 0), 0.7f), btVector3(1, 2, 3));
    btMyDefaultMotionState state(start, btVector3(0, 0, 0));
    btTransform world;
    state.getWorldTransform(world);
    expectSameTransform(world, start);
    expectSameTransform(state.getModelTransform(), start);
}

TEST(btMyDefaultMotionState, OffsetSeparatesTheFrames) {
    btMyDefaultMotionState state(btTransform(btQuaternion::getIdentity(), btVector3(0, 2, 0)), btVector3(0, -1, 0));
    btTransform world;
    state.getWorldTransform(world);
    EXPECT_NEAR_VEC(world.getOrigin(), btVector3(0, 1, 0), 1e-6f);
    EXPECT_NEAR_VEC(state.getModelTransform().getOrigin(), btVector3(0, 2, 0), 1e-6f);
    // The stored start transform is the centre-of-mass frame, 2 - 1 = 1 in height, not the model
    // frame passed to the constructor.
    EXPECT_NEAR_VEC(state.m_startWorldTrans.getOrigin(), btVector3(0, 1, 0), 1e-6f);
    EXPECT_EQ(state.m_userPointer, nullptr);

    // Upside down about X, the model origin lies below the centre of mass.
    state.setWorldTransform(btTransform(btQuaternion(btVector3(1, 0, 0), SIMD_PI), btVector3(0, 1, 0)));
    // The half turn maps the offset (0, -1, 0) to (0, 1, 0), and the model origin is the centre
    // minus that: 1 - 1 = 0.
    EXPECT_NEAR_VEC(state.getModelTransform().getOrigin(), btVector3(0, 0, 0), 1e-6f);
}

TEST(btMyDefaultMotionState, OffsetIsRotatedWithTheModel) {
    // A quarter turn about Y carries +Z to +X, so the offset (0, 0, 2) becomes (2, 0, 0) and the
    // centre lands at 5 + 2 = 7 on X. Adding the offset unrotated would give (5, 0, 2).
    const btTransform start(btQuaternion(btVector3(0, 1, 0), SIMD_HALF_PI), btVector3(5, 0, 0));
    btMyDefaultMotionState state(start, btVector3(0, 0, 2));
    btTransform world;
    state.getWorldTransform(world);
    EXPECT_NEAR_VEC(world.getOrigin(), btVector3(7, 0, 0), 1e-6f);
    expectSameTransform(state.getModelTransform(), start);
}

TEST(btMyDefaultMotionState, InheritedOffsetIsNotApplied) {
    btMyDefaultMotionState state(btTransform::getIdentity(), btVector3(0, -1, 0));
    // The base class has its own offset member; a value written there must not leak into the
    // result, which depends on massCenterOffset alone.
    state.m_centerOfMassOffset.setOrigin(btVector3(9, 9, 9));
    btTransform world;
    state.getWorldTransform(world);
    EXPECT_NEAR_VEC(world.getOrigin(), btVector3(0, -1, 0), 0);
}

TEST(btMyDefaultMotionState, ModelTransformRoundTrips) {
    btMyDefaultMotionState state(btTransform::getIdentity(), btVector3(0.3f, -0.7f, 1.1f));
    const btTransform model(btQuaternion(btVector3(1, 2, 3).normalized(), 1.3f), btVector3(-4, 5, 6));
    state.setModelTransform(model);
    expectSameTransform(state.getModelTransform(), model);
    EXPECT_NEAR_VEC(state.m_graphicsWorldTrans.getOrigin(),
                    model.getOrigin() + model.getBasis() * btVector3(0.3f, -0.7f, 1.1f), 1e-5f);
}

TEST(btMyDefaultMotionState, KeepsTheFourthComponentAndIsAligned) {
    btVector3 offset(1, 2, 3);
    offset[3] = 4;
    btMyDefaultMotionState* state = new btMyDefaultMotionState(btTransform::getIdentity(), offset);
    EXPECT_EQ(state->massCenterOffset[3], 4);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(state) % 16, 0u);
    // Deleting through the base pointer relies on the virtual destructor of btMotionState, which
    // also selects the deallocation function that matches the derived class's new.
    btMotionState* base = state;
    delete base;
}

// The body drives the motion state with the centre-of-mass frame.
TEST(btMyDefaultMotionState, FallingBodyKeepsItsModelAboveTheCentre) {
    quorvel_test::PhysicsWorld physics;
    btBoxShape box(btVector3(1, 1, 1));
    btVector3 inertia;
    box.calculateLocalInertia(1, inertia);
    btMyDefaultMotionState* state = new btMyDefaultMotionState(
        btTransform(btQuaternion::getIdentity(), btVector3(0, 10, 0)), btVector3(0, -0.5f, 0));
    btRigidBody body(btRigidBody::btRigidBodyConstructionInfo(1, state, &box, inertia));
    // The body takes its starting pose from the motion state during construction, hence 10 - 0.5 =
    // 9.5.
    EXPECT_NEAR_VEC(body.getWorldTransform().getOrigin(), btVector3(0, 9.5f, 0), 1e-6f);
    physics.world()->addRigidBody(&body);
    physics.simulate(0.5f);
    const btVector3 centre = body.getWorldTransform().getOrigin();
    EXPECT_LT(centre.y(), 9);
    EXPECT_NEAR_VEC(state->getModelTransform().getOrigin(), centre + btVector3(0, 0.5f, 0), 1e-4f);
    // The world holds a plain pointer to the body, so it is taken out before the body leaves
    // scope. The body does not own its motion state, which is why the test deletes it.
    physics.world()->removeRigidBody(&body);
    delete state;
}

}  // namespace
