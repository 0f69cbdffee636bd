/*
 * Stores the centre-of-mass frame directly in the inherited m_graphicsWorldTrans, so what the
 * physics side reads and writes there passes through untouched. The model frame is never stored:
 * it is derived from that frame and massCenterOffset on each request, and turned back into it when
 * set.
 */
#include "vehicle/btMyDefaultMotionState.h"

namespace {
// The offset is rotated into the world before it is added: with no rotation, a model at (0, 2, 0)
// and offset (0, -0.5, 0) give (0, 1.5, 0). getModelTransform must stay the exact inverse.
btTransform centreOfMassFrame(const btTransform& model, const btVector3& offset) {
    const btVector3 o(offset.x(), offset.y(), offset.z());
    return btTransform(model.getBasis(), model.getBasis() * o + model.getOrigin());
}
}  // namespace

btMyDefaultMotionState::btMyDefaultMotionState(const btTransform& modelStart, const btVector3& offset)
    : btDefaultMotionState(centreOfMassFrame(modelStart, offset)), massCenterOffset(offset) {}

btMyDefaultMotionState::~btMyDefaultMotionState() = default;

void btMyDefaultMotionState::getWorldTransform(btTransform& centerOfMassWorldTrans) const {
    centerOfMassWorldTrans = m_graphicsWorldTrans;
}

void btMyDefaultMotionState::setWorldTransform(const btTransform& centerOfMassWorldTrans) {
    m_graphicsWorldTrans = centerOfMassWorldTrans;
}

btTransform btMyDefaultMotionState::getModelTransform() const {
    btTransform centre;
    getWorldTransform(centre);
    const btVector3 o(massCenterOffset.x(), massCenterOffset.y(), massCenterOffset.z());
    return btTransform(centre.getBasis(), centre.getOrigin() - centre.getBasis() * o);
}

void btMyDefaultMotionState::setModelTransform(const btTransform& modelTrans) {
    setWorldTransform(centreOfMassFrame(modelTrans, massCenterOffset));
}
