#pragma once
// Where the volumes pass of the shadowed frame goes, by kind of caster:
// the fast passes with only one kind casting, the volumes pass fenced by
// glFinish, its main-thread CPU (llvmpipe's vertex work, set-up and binning)
// beside its wall time (that and the rasteriser threads' fill).
#include "BenchReport.h"

class Hinge2VehicleDemo;

// Leaves every object's collision flags and the shadow switch as they were.
void measureVolumeClasses(Hinge2VehicleDemo& app, BenchReport& report, int frames);
