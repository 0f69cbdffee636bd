#pragma once
// The generic vehicle builder: a decomposed chassis with its model attached,
// wheel bodies of one wheel shape placed by a layout rule, and the hinge-2
// vehicle that joins them.
#include <LinearMath/btAlignedObjectArray.h>
#include <LinearMath/btTransform.h>

#include "decomposition/btHACDCompoundShape.h"

class btCollisionShape;
class btDynamicsWorld;
class btHinge2Vehicle;
class btTriangleMeshEx;
class GL_MyShapeDrawer;

// What the builder takes from the scene.
struct VehicleBuildContext {
    btDynamicsWorld* world = nullptr;
    btScalar contactProcessingThreshold = btScalar(1e18);
    // Every vehicle built is appended here (may be null).
    btAlignedObjectArray<btHinge2Vehicle*>* allVehicles = nullptr;
    // Drawer the models are attached to; null attaches nothing (no GL needed).
    GL_MyShapeDrawer* drawer = nullptr;
};

// Wheel shapes by wheelType (only the two low bits count).
enum WheelType : unsigned short {
    WHEEL_CYLINDER = 0,  // btWheelCylinderShape
    WHEEL_SIMPLE = 1,    // btWheelSimpleShape
    WHEEL_TYRE = 2,      // btWheelShape
    WHEEL_TRAIN = 3,     // btWheelTrainShape, with frictionless groove walls
};

// Where the wheels go; z is the wheelOffset's lengthwise position, s the axle
// spacing 2.25 r. Unknown values count as WHEEL_LAYOUT_FRONT_AXLE.
enum WheelLayout : unsigned short {
    WHEEL_LAYOUT_FRONT_AXLE = 0,   // front axle at z, the other pairs ending at -z
    WHEEL_LAYOUT_FRONT_GROUP = 1,  // pairs from z, spaced by s
    WHEEL_LAYOUT_REAR_GROUP = 2,   // pairs ending at -z, nothing at the front
    WHEEL_LAYOUT_REAR_AXLE = 3,    // rear axle at -z made first, then the front pairs; steering inverted
};

// Builds one vehicle and returns it initialised (never null); it is also
// appended to context.allVehicles. The meshes are already fitted: chassisMesh
// in the model frame that startTransform places, wheelMesh centred with its
// axle along x (its size sets the wheel: r = Z extent / 2, w = X extent).
// chassisMass / wheelMass <= 0 are automatic; a wheelOffset (front-right
// wheel, model frame) of all zeros is automatic. massCenterOffset is the
// centre of mass in the model frame. wheelShift is added to every wheel
// position in world coordinates. A given chassisShape / wheelShape is reused
// as it is (no decomposition, no new wheel shape). The world's objects own
// nothing here: shapes and chassis are released with the world; the wheels
// and joints by the vehicle.
btHinge2Vehicle* buildVehicle(const VehicleBuildContext& context, const btTransform& startTransform,
                              unsigned short numWheels, unsigned short numSteered, unsigned short driveMode,
                              unsigned short wheelType, unsigned short wheelLayout, btTriangleMeshEx& chassisMesh,
                              btTriangleMeshEx& wheelMesh, const btHACDCompoundShapeParams& hacdParams,
                              bool flatNormals, btScalar chassisMass, btScalar wheelMass,
                              const btVector3& massCenterOffset, const btVector3& wheelOffset,
                              const btVector3& wheelShift, btScalar wheelFriction, btCollisionShape* chassisShape,
                              btCollisionShape* wheelShape, btScalar suspensionTravel);
