#pragma once
// Contact-added callback (install as gContactAddedCallback): contacts on the
// two cone walls of a railway wheel (btWheelTrainShape) get no friction and
// no restitution, so the rails guide the wheel without grip; its axle
// cylinder and every other contact get the product of the two frictions and
// restitutions, clamped to [0, 100]. Bullet calls it only for objects with
// the custom-material flag. Always returns true.
class btCollisionObjectWrapper;
class btManifoldPoint;

bool wheelContactCallback(btManifoldPoint& cp, const btCollisionObjectWrapper* colObj0Wrap, int partId0, int index0,
                          const btCollisionObjectWrapper* colObj1Wrap, int partId1, int index1);
