#pragma once
// The two trains of the railway: per track a locomotive and its wagons, all
// on railway wheels, coupled by ball joints free in height, started at once
// in opposite directions. Laid out in the track frame and placed by
// trackTransform.
#include <LinearMath/btAlignedObjectArray.h>
#include <LinearMath/btVector3.h>

#include <list>

#include "vehicle/VehicleBuilder.h"

class btCollisionShape;
class btGeneric6DofConstraint;
class btHACDParallelDecomposer;
class btHinge2Vehicle;
struct btMeshMaterial;
class btTriangleMeshEx;

// The train models after fitting: wheel 0.525 wide, 0.84 across; bodies
// centred, turned half about y and 3 wide. Extents are (width, height,
// length).
struct TrainModels {
    btTriangleMeshEx* wheel = nullptr;
    btTriangleMeshEx* locomotive = nullptr;
    btTriangleMeshEx* wagon = nullptr;   // even-numbered wagons
    btTriangleMeshEx* wagon2 = nullptr;  // odd-numbered wagons
    btVector3 locomotiveExtents = btVector3(0, 0, 0);
    btVector3 wagonExtents = btVector3(0, 0, 0);
    btVector3 wagon2Extents = btVector3(0, 0, 0);
};

// Shapes remembered from the first vehicle built with each model and reused
// by every later one, so each model is decomposed once.
struct TrainShapes {
    btCollisionShape* locomotive = nullptr;
    btCollisionShape* wheel = nullptr;
    btCollisionShape* wagon = nullptr;
    btCollisionShape* wagon2 = nullptr;
};

// Fits the four meshes as loaded (an empty mesh stays empty) and measures
// them. Call once per set of meshes.
TrainModels fitTrainModels(btTriangleMeshEx& wheel, btTriangleMeshEx& locomotive, btTriangleMeshEx& wagon,
                           btTriangleMeshEx& wagon2);

// Green (train 0) and blue (train 1) body paint; static storage.
btMeshMaterial* trainColour(int track);

// Lateral position (track frame) and heading (+1: +z, -1: -z) of train k.
btScalar trainLateralPosition(int track);
btScalar trainDirection(int track);

// Train `track` (0 or 1) with numWagons wagons: the locomotive is started at
// commanded velocity 70 and appended to drivableVehicles; the wagons are
// locked and not drivable. Returns the vehicles front to back; the couplings
// (owned by the world) are appended to couplings when given.
btAlignedObjectArray<btHinge2Vehicle*> buildTrain(const VehicleBuildContext& context,
                                                  btAlignedObjectArray<btHinge2Vehicle*>& drivableVehicles,
                                                  TrainModels& models, TrainShapes& shapes, int track, int numWagons,
                                                  btAlignedObjectArray<btGeneric6DofConstraint*>* couplings = nullptr);

// The scene's last step: the railway (buildRailway) and both trains, 12
// wagons on track 0 and 8 on track 1. The meshes are as loaded (empty when
// a file failed); they are fitted here.
void buildRailwayAndTrains(const VehicleBuildContext& context, btAlignedObjectArray<btHinge2Vehicle*>& drivableVehicles,
                           btTriangleMeshEx& wheelMesh, btTriangleMeshEx& locomotiveMesh, btTriangleMeshEx& wagonMesh,
                           btTriangleMeshEx& wagon2Mesh);

// The three decompositions buildRailwayAndTrains will ask for (locomotive,
// wagon, wagon2), added to `plan` on fitted copies kept in `copies`.
void planTrainDecompositions(btHACDParallelDecomposer& plan, std::list<btTriangleMeshEx>& copies,
                             const btTriangleMeshEx& locomotiveMesh, const btTriangleMeshEx& wagonMesh,
                             const btTriangleMeshEx& wagon2Mesh);
