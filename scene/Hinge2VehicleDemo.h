#pragma once
// The demo scene (minimal form: a ground box and one box to play with).
#include "app/GlutDemoApplicationEx.h"

class Hinge2VehicleDemo : public GlutDemoApplicationEx {
public:
    Hinge2VehicleDemo();
    ~Hinge2VehicleDemo() override;

    void setupPhysics() override;
    void stepAndDraw() override;
};
