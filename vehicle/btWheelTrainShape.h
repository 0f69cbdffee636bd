#pragma once
// Grooved railway wheel, axle along local X: child 0 is the axle cylinder
// (the groove floor that carries the wheel), children 1 and 2 are two cones
// whose walls hold the rail sideways. Recognised by its name.
#include <BulletCollision/CollisionShapes/btCompoundShape.h>

ATTRIBUTE_ALIGNED16(class) btWheelTrainShape : public btCompoundShape {
public:
    BT_DECLARE_ALIGNED_ALLOCATOR();

    // axleRadius outside [0, radius) becomes radius / 2; grooveWidth outside
    // [0, width) becomes width / 2. The shape owns its three children.
    btWheelTrainShape(btScalar radius, btScalar width, btScalar axleRadius = -1, btScalar grooveWidth = -1);
    ~btWheelTrainShape() override;

    void calculateLocalInertia(btScalar mass, btVector3 & inertia) const override;
    const char* getName() const override { return "btWheelTrainShape"; }
};
