#pragma once
// Plain cylinder wheel: axle along local X, half extents (width/2, r, r).
#include <BulletCollision/CollisionShapes/btCylinderShape.h>

ATTRIBUTE_ALIGNED16(class) btWheelCylinderShape : public btCylinderShapeX {
public:
    BT_DECLARE_ALIGNED_ALLOCATOR();

    explicit btWheelCylinderShape(const btVector3& halfExtents);
    ~btWheelCylinderShape() override;
};
