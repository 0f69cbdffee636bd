#pragma once
// The shipped models. Each is built at the size the scene fits it to, so
// the numbers below read as metres of the running demo.
#include "Model.h"

namespace mediagen {

Model roadWheel();        // axle along x, outer face towards +x
Model car();              // front towards +z
Model truckEngine();      // front towards -z
Model truckTrailer();     // front towards -z
Model forklift();         // front towards +z, origin where the scene hangs wheels and forks
Model forks();            // carriage and two tines, tines towards +z
Model woodenBlock();      // crate of proportions 2 : 1 : 1
Model trainWheel();       // grooved railway wheel, axle along x
Model trainLocomotive();  // front towards -z; third material group is the body paint
Model trainWagon();       // covered van, front towards -z; first group is the body paint
Model trainWagon2();      // tank wagon, front towards -z; first group is the body paint

}  // namespace mediagen
