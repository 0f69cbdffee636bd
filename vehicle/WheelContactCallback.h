#pragma once
// Contact-added callback (install as gContactAddedCallback): contacts on the
// two cone walls of a railway wheel (btWheelTrainShape) get no friction and
// no restitution, so the rails guide the wheel without grip; its axle
// cylinder and every other contact get the product of the two frictions and
// restitutions, clamped to [0, 100]. Bullet calls it only for objects with
// the custom-material flag. Always returns true.
//
// A railway wheel's contacts with a rail piece (a static box longer along
// its local z than across) are made those of one continuous rail: with a
// piece whose end the wheel's centre has passed, the contact is moved out of
// reach; the tread's contact with the piece it stands over lies on the
// piece's top plane right below the axle, normal along the rail's up axis.
class btCollisionObjectWrapper;
class btManifoldPoint;

bool wheelContactCallback(btManifoldPoint& cp, const btCollisionObjectWrapper* colObj0Wrap, int partId0, int index0,
                          const btCollisionObjectWrapper* colObj1Wrap, int partId1, int index1);
