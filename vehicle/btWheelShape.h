#pragma once
// Tyre wheel: a central sphere of radius r for the tread and two rings of
// small spheres for the shoulders, squashed along the axle (local X) to the
// wheel's width.
#include <BulletCollision/CollisionShapes/btMultiSphereShape.h>

ATTRIBUTE_ALIGNED16(class) btWheelShape : public btMultiSphereShape {
public:
    BT_DECLARE_ALIGNED_ALLOCATOR();

    // 2 * numSpheres + 1 spheres; rimFactor sets where the shoulder rings sit.
    btWheelShape(btScalar radius, btScalar width, int numSpheres = 16, btScalar rimFactor = btScalar(0.95));
    ~btWheelShape() override;

    void setLocalScaling(const btVector3& scaling) override;
    const btVector3& getLocalScaling() const override { return wheelScaling; }
    void calculateLocalInertia(btScalar mass, btVector3 & inertia) const override;
    const char* getName() const override { return "btWheelShape"; }

    btVector3 wheelScaling;

private:
    struct Spheres;
    btWheelShape(const Spheres& spheres, btScalar radius, btScalar width);
};
