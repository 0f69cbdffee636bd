#pragma once
// Ellipsoid wheel: one sphere of radius r squashed along the axle (local X)
// to the wheel's width.
#include <BulletCollision/CollisionShapes/btMultiSphereShape.h>

ATTRIBUTE_ALIGNED16(class) btWheelSimpleShape : public btMultiSphereShape {
public:
    BT_DECLARE_ALIGNED_ALLOCATOR();

    btWheelSimpleShape(btScalar radius, btScalar width);
    ~btWheelSimpleShape() override;

    // Scaling as users see it; the library scaling underneath also holds the
    // squash factor width / (2 r).
    void setLocalScaling(const btVector3& scaling) override;
    const btVector3& getLocalScaling() const override { return wheelScaling; }
    // Solid cylinder of the shape's bounding box.
    void calculateLocalInertia(btScalar mass, btVector3 & inertia) const override;
    const char* getName() const override { return "btWheelSimpleShape"; }

    btVector3 wheelScaling;
};
