#pragma once
// Motion state of a body whose centre of mass is not at its model's origin
// (the vehicle chassis). The physics side reads and writes the centre-of-mass
// frame; drawing and the camera use the model frame.
#include <LinearMath/btDefaultMotionState.h>

ATTRIBUTE_ALIGNED16(struct) btMyDefaultMotionState : public btDefaultMotionState {
    BT_DECLARE_ALIGNED_ALLOCATOR();

    // modelStart: the model origin's frame in the world; offset: the centre of
    // mass in the model's own frame (all four components are kept).
    btMyDefaultMotionState(const btTransform& modelStart, const btVector3& offset);
    ~btMyDefaultMotionState() override;

    // Centre-of-mass frame, unchanged (the inherited offset is not applied).
    void getWorldTransform(btTransform & centerOfMassWorldTrans) const override;
    void setWorldTransform(const btTransform& centerOfMassWorldTrans) override;

    // Frame of the model's own origin: (R, p - R*offset).
    virtual btTransform getModelTransform() const;
    virtual void setModelTransform(const btTransform& modelTrans);

    btVector3 massCenterOffset;
};
