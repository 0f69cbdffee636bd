#pragma once
// The stencil that shadow volumes leave over a floor and a model drawn
// solid, in a 320 x 240 view from an eye looking at the model's foot.
#include <btBulletCollisionCommon.h>

#include <functional>
#include <vector>

#include "render/GL_ShapeDrawer.h"

namespace quorvel_test {

// volumes draws the sides, counted front up and back down around a bias of
// 128; true where the count ends above it. shadowedPixels counts them.
std::vector<bool> shadowStencilMask(GL_ShapeDrawer& drawer, const btTransform& pose, const btCollisionShape* shape,
                                    const btVector3& eye, const std::function<void()>& volumes, int* shadowedPixels);

}  // namespace quorvel_test
