#include "vehicle/ForkRecord.h"

#include <BulletDynamics/ConstraintSolver/btSliderConstraint.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include "render/btCollisionObjectUserPointer.h"
#include "vehicle/btHinge2Vehicle.h"

btAlignedObjectArray<ForkRecord*> forkRecords;

void ForkRecord::drive(float velocity) {
    if (!slider) return;
    // A parked forklift may be asleep.
    slider->getRigidBodyA().activate(true);
    slider->getRigidBodyB().activate(true);
    slider->setLowerLinLimit(lowerLimit);
    slider->setUpperLinLimit(upperLimit);
    slider->setPoweredLinMotor(true);
    // motorForce is the largest motor impulse of one substep, like the
    // vehicles' motor limits (a 30 kg fork needs more than 300 per second to
    // rise); Bullet's slider takes a force.
    slider->setMaxLinMotorForce(motorForce * motorSubstepRate);
    slider->setTargetLinMotorVelocity(velocity);
}

void ForkRecord::lock() {
    if (!slider) return;
    slider->setPoweredLinMotor(false);
    // The solver last measured the position before the latest step's
    // integration; measure it where the bodies are now.
    slider->calculateTransforms(slider->getRigidBodyA().getCenterOfMassTransform(),
                                slider->getRigidBodyB().getCenterOfMassTransform());
    slider->testLinLimits();
    const btScalar position = slider->getLinearPos();
    btScalar limit = position;
    if (lowerLimit >= position)
        limit = lowerLimit;
    else if (position > upperLimit)
        limit = upperLimit;
    slider->setLowerLinLimit(limit);
    slider->setUpperLinLimit(limit);
}

void ForkRecord::lockAtStart() {
    if (!slider) return;
    slider->setPoweredLinMotor(false);
    slider->setLowerLinLimit(lowerLimit);
    slider->setUpperLinLimit(lowerLimit);
}

ForkRecord* findForkRecord(const btCollisionObject* chassis) {
    if (!chassis) return nullptr;
    const int index = btCollisionObjectUserPointer::getUserValue(chassis);
    if (index < 1 || index > forkRecords.size()) return nullptr;
    return forkRecords[index - 1];
}

void deleteForkRecords() {
    for (int i = 0; i < forkRecords.size(); ++i) delete forkRecords[i];
    forkRecords.clear();
}
