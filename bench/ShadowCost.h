#pragma once
// What stencil shadows cost the frame, and what the fast shadow passes change
// in the picture: frames with and without shadows and with the reference
// passes (every volume whole, every object darkened) alternated frame by
// frame, at two window sizes and in both render modes.
#include <string>

#include "BenchReport.h"

class Hinge2VehicleDemo;

struct ShadowCostOptions {
    int frames = 60;        // per variant and case
    std::string imageDir;   // where the difference images go; empty: none
};

// Leaves the window at 640 x 480 in render mode 2, the shadow switches as they were.
void measureShadowCost(Hinge2VehicleDemo& app, BenchReport& report, const ShadowCostOptions& options);
