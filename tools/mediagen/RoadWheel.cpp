// Road wheel: a tyre with tread grooves round a five-spoke alloy rim.
// Radius 0.5, width 0.42 (the scene rescales it per vehicle).
#include "Materials.h"
#include "Models.h"
#include "Shapes.h"

namespace mediagen {

Model roadWheel() {
    Model m("wheel");
    const int tyre = m.addMaterial(textured("tyre", "wheel.png", 0.08, 60));
    const int rim = m.addMaterial(textured("rim", "wheel.png", 0.7, 500));
    const int sides = 20;

    // Tyre cross-section from the inner bead round the tread to the outer
    // bead; v places each point in the tyre band of the atlas.
    std::vector<LathePoint> tyreLoop = {
        {-0.19, 0.33, true, -1, 0.50},   {-0.205, 0.38, false, -1, 0.54}, {-0.21, 0.43, false, -1, 0.58},
        {-0.20, 0.475, false, -1, 0.62}, {-0.17, 0.50, true, -1, 0.645},  {-0.075, 0.50, true, -1, 0.72},
        {-0.075, 0.48, true, -1, 0.728}, {-0.045, 0.48, true, -1, 0.738}, {-0.045, 0.50, true, -1, 0.745},
        {0.045, 0.50, true, -1, 0.755},  {0.045, 0.48, true, -1, 0.762},  {0.075, 0.48, true, -1, 0.772},
        {0.075, 0.50, true, -1, 0.78},   {0.17, 0.50, true, -1, 0.855},   {0.20, 0.475, false, -1, 0.88},
        {0.21, 0.43, false, -1, 0.92},   {0.205, 0.38, false, -1, 0.96},  {0.19, 0.33, true, -1, 1.0},
    };
    LatheUv around;
    around.mode = LatheUv::Around;
    around.uRepeats = sides;
    addLathe(m, tyre, tyreLoop, sides, {}, around);

    // Rim: hub and dish on the outer (+x) face, barrel inside the tyre.
    std::vector<LathePoint> rimLoop = {
        {0.165, 0.0},  {0.165, 0.05},  {0.135, 0.075}, {0.125, 0.3},  {0.17, 0.32},
        {0.17, 0.345}, {-0.17, 0.345}, {-0.17, 0.3},   {-0.08, 0.22}, {-0.08, 0.0},
    };
    LatheUv planar;
    planar.mode = LatheUv::Planar;
    planar.planarCenter = {0.5, 0.25};
    planar.planarHalfSize = {0.5, 0.25};
    planar.planarRadius = 0.345;
    addLathe(m, rim, rimLoop, sides, {}, planar);
    return m;
}

}  // namespace mediagen
