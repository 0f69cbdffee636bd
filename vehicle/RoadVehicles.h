#pragma once
// The road vehicles of the scene: car, six-wheeled truck with its trailer on
// a limited hinge, and the rear-steered forklift with its forks on a
// vertical slider. Each fits its models (already loaded by the caller) and
// builds with the vehicle builder; every start has the identity rotation.
#include <LinearMath/btAlignedObjectArray.h>
#include <LinearMath/btVector3.h>

#include <list>

#include "vehicle/VehicleBuilder.h"

class btHACDParallelDecomposer;
class btHinge2Vehicle;
class btHingeConstraint;
class btTriangleMeshEx;
struct ForkRecord;

// Where the vehicles start (model origins).
inline btVector3 carStartPosition() { return btVector3(0, 1.5f, 0); }
inline btVector3 truckStartPosition() { return btVector3(20, 3, 0); }
inline btVector3 forkliftStartPosition() { return btVector3(-20, 3, 0); }

// The car: carMesh centred and 1.5 high, wheelMesh 0.75 high. Appended to
// drivableVehicles and braked.
btHinge2Vehicle* buildCar(const VehicleBuildContext& context, btAlignedObjectArray<btHinge2Vehicle*>& drivableVehicles,
                          btTriangleMeshEx& carMesh, btTriangleMeshEx& wheelMesh);

struct TruckAndTrailer {
    btHinge2Vehicle* truck = nullptr;             // drivable
    btHinge2Vehicle* trailer = nullptr;           // engine and steering locked, not drivable
    btHingeConstraint* hitch = nullptr;           // owned by the world; only with both
    btVector3 truckExtents = btVector3(0, 0, 0);  // fitted (width, height, length)
    btVector3 trailerExtents = btVector3(0, 0, 0);
};

// The truck (when truckMesh is given) and the trailer (when trailerMesh is
// given), hitched when both exist. The truck is centred, 3 high and turned
// half about y, the wheel mesh 0.2 of its width; the trailer is centred,
// turned and as wide as the truck, and reuses the truck's wheel shape.
// Without a truck the trailer keeps its own size and the truck's measures
// are taken from it. Null meshes are models that failed to load.
TruckAndTrailer buildTruckAndTrailer(const VehicleBuildContext& context,
                                     btAlignedObjectArray<btHinge2Vehicle*>& drivableVehicles,
                                     btTriangleMeshEx* truckMesh, btTriangleMeshEx* trailerMesh,
                                     btTriangleMeshEx& wheelMesh);

struct Forklift {
    btHinge2Vehicle* vehicle = nullptr;
    btVector3 extents = btVector3(0, 0, 0);  // fitted (width, height, length)
};

// The forklift: its mesh 3 high (not centred), wheel mesh 1.5 high. Appended
// to drivableVehicles and braked. The forklift mesh is emptied afterwards,
// ready to be reused for the forks.
Forklift buildForklift(const VehicleBuildContext& context, btAlignedObjectArray<btHinge2Vehicle*>& drivableVehicles,
                       btTriangleMeshEx& forkliftMesh, btTriangleMeshEx& wheelMesh);

// The forks in front of the forklift (two thirds of its width) on a vertical
// slider, locked at -0.45 until driven. Appends its ForkRecord to
// forkRecords, sets the chassis' userValue to its 1-based index and returns
// it; null without a forklift.
ForkRecord* buildForks(const VehicleBuildContext& context, const Forklift& forklift, btTriangleMeshEx& forksMesh);

// The decompositions the builders above will ask for, added to `plan` on
// fitted copies of the models (kept in `copies`) so that they can be
// computed ahead, all at once. Null meshes are models that failed to load;
// forks count only with a forklift. Returns the fitted forklift's extents
// (zero without one).
btVector3 planRoadVehicleDecompositions(btHACDParallelDecomposer& plan, std::list<btTriangleMeshEx>& copies,
                                       const btTriangleMeshEx* carMesh, const btTriangleMeshEx* truckMesh,
                                       const btTriangleMeshEx* trailerMesh, const btTriangleMeshEx* forkliftMesh,
                                       const btTriangleMeshEx* forksMesh);
