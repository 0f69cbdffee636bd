// Railway wheel, diesel locomotive, covered van and tank wagon. Vehicles
// are designed with the front towards +z and turned a half turn at the end
// (the scene turns them back). All are 3 wide: the scene puts the 0.84
// wheels on the rails at x = +-1.5, their centres 0.21 below the body, so
// the running gear between them stays inside |x| < 1.2375.
#include <array>

#include "Materials.h"
#include "Models.h"
#include "Profiles.h"
#include "Shapes.h"

namespace mediagen {
namespace {

std::array<double, 2> sideSpan(double s, double inner, double outer) {
    return s > 0 ? std::array<double, 2>{inner, outer} : std::array<double, 2>{-outer, -inner};
}

Material paintMaterial(Rgb color) { return colored("paint", color, 0.4, 250); }

// Buffer beam, two buffers and a coupler at the end z = sign * end. Wagon
// wheels reach the ends, so their beams stay between the wheels.
void addWagonEnd(Model& m, int frame, int metal, double sign, double end, double beamBottom, double bufferY,
                 double beamHalfWidth) {
    auto span = [sign](double a, double b) {
        return sign > 0 ? std::array<double, 2>{a, b} : std::array<double, 2>{-b, -a};
    };
    auto beam = span(end - 0.2, end - 0.08);
    addBox(m, frame, {-beamHalfWidth, beamBottom, beam[0]}, {beamHalfWidth, beamBottom + 0.42, beam[1]});
    auto buffer = span(end - 0.1, end);
    for (double x : {-1.0, 1.0}) {
        addCylinder(m, metal, buffer[0], buffer[1], 0.12, 12, Xform::at(axes::xToZ(), {x, bufferY, 0}));
    }
    auto coupler = span(end - 0.12, end - 0.02);
    addBox(m, frame, {-0.1, bufferY - 0.1, coupler[0]}, {0.1, bufferY + 0.06, coupler[1]});
}

// A railing along one side at x in [inner, outer] (mirrored for s < 0).
void addRailing(Model& m, int material, double s, double inner, double outer, const std::vector<Vec2>& profile) {
    auto x = sideSpan(s, inner, outer);
    addSideProfileSolid(m, material, material, profile, {x[0], 0}, {x[1], 0});
}

}  // namespace

Model trainWheel() {
    Model m("trainWheel");
    const int wheel = m.addMaterial(colored("wheel", {0.42, 0.06, 0.05}, 0.3, 200));
    const int steel = m.addMaterial(colored("steel", {0.7, 0.71, 0.73}, 0.9, 700));
    // 0.525 wide, 0.84 across: two conical flanges meeting the groove floor
    // (radius 0.21) that runs on the rail, dished faces with hub bosses.
    const double hw = 0.2625, r = 0.42, floorHalf = 0.13125, floorR = 0.21;
    std::vector<LathePoint> loop = {
        {hw, 0.0},
        {hw, 0.06},
        {hw - 0.03, 0.09},
        {hw - 0.04, 0.33},
        {hw, 0.36},
        {hw, r, true, steel},
        {floorHalf, floorR, true, steel},
        {-floorHalf, floorR, true, steel},
        {-hw, r},
        {-hw, 0.36},
        {-hw + 0.04, 0.33},
        {-hw + 0.03, 0.09},
        {-hw, 0.06},
        {-hw, 0.0},
    };
    addLathe(m, wheel, loop, 20);
    return m;
}

Model trainLocomotive() {
    Model m("trainLocomotive");
    const int frame = m.addMaterial(colored("frame", {0.07, 0.07, 0.08}, 0.15, 80));
    const int trim = m.addMaterial(colored("trim", {0.95, 0.75, 0.08}, 0.3, 200));
    const int paint = m.addMaterial(paintMaterial({0.2, 0.5, 0.2}));
    const int roof = m.addMaterial(colored("roof", {0.35, 0.36, 0.38}, 0.3, 150));
    const int glass = m.addMaterial(colored("glass", {0.10, 0.13, 0.18}, 0.9, 900));
    Material head = colored("headlight", {0.95, 0.95, 0.85}, 0.9, 800);
    head.ambient = {0.85, 0.85, 0.75};
    const int headlight = m.addMaterial(head);
    const int metal = m.addMaterial(colored("metal", {0.3, 0.31, 0.33}, 0.5, 300));

    // Running gear: bogies round the wheel sets at z +-4.02, fuel tank.
    for (double z : {-4.02, 4.02}) addBox(m, metal, {-1.15, -2.0, z - 0.75}, {1.15, -1.62, z + 0.75});
    std::array<Vec3, 8> tank;
    for (int i = 0; i < 8; ++i) {
        bool up = i & 2;
        double hw = up ? 1.05 : 0.85;
        tank[i] = {(i & 1) ? hw : -hw, up ? -1.6 : -1.95, (i & 4) ? 2.6 : -2.6};
    }
    addHexahedron(m, frame, tank);

    // Deck with yellow sides, pilots, buffers, couplers and corner steps.
    addBox(m, {trim, trim, frame, frame, frame, frame}, {-1.5, -1.6, -5.25}, {1.5, -1.3, 5.25});
    for (double sign : {-1.0, 1.0}) {
        addWagonEnd(m, frame, metal, sign, 5.4, -1.85, -1.55, 1.4);
        auto z = sign > 0 ? std::array<double, 2>{5.32, 5.335} : std::array<double, 2>{-5.335, -5.32};
        addBox(m, trim, {-0.85, -1.82, z[0]}, {0.85, -1.72, z[1]});
        for (double s : {-1.0, 1.0}) {
            auto x = sideSpan(s, 1.25, 1.5);
            auto sz = sign > 0 ? std::array<double, 2>{4.9, 5.15} : std::array<double, 2>{-5.15, -4.9};
            addBox(m, frame, {x[0], -1.9, sz[0]}, {x[1], -1.85, sz[1]});
        }
    }

    // Long hood behind the cab with grilles, roof fans and exhaust.
    const std::vector<Vec2> hood = {{-1.05, -1.3}, {1.05, -1.3},  {1.05, 0.7},
                                    {0.85, 0.92},  {-0.85, 0.92}, {-1.05, 0.7}};
    addProfileSolid(m, paint, paint, hood, {-5.1, 0}, {1.7, 0});
    for (double s : {-1.0, 1.0}) {
        auto x = sideSpan(s, 1.04, 1.065);
        addBox(m, metal, {x[0], -0.9, -4.6}, {x[1], 0.5, -1.2});
    }
    for (double z : {-3.6, -2.6}) addCylinder(m, roof, 0.9, 0.97, 0.38, 16, Xform::at(axes::xToY(), {0, 0, z}));
    addBox(m, roof, {-0.7, 0.9, -1.6}, {0.7, 1.02, -0.8});
    addBox(m, roof, {-0.14, 0.9, -0.5}, {0.14, 1.12, -0.2});
    addBox(m, headlight, {-0.6, 0.35, -5.12}, {-0.3, 0.55, -5.09});
    addBox(m, headlight, {0.3, 0.35, -5.12}, {0.6, 0.55, -5.09});

    // Cab with roof, horn and windows on all sides.
    addBox(m, paint, {-1.4, -1.3, 1.7}, {1.4, 1.72, 3.6});
    addBox(m, roof, {-1.46, 1.72, 1.64}, {1.46, 1.9, 3.66});
    addBox(m, metal, {-0.1, 1.9, 2.2}, {0.1, 2.0, 2.5});
    for (double s : {-1.0, 1.0}) {
        auto x = sideSpan(s, 0.12, 1.2);
        addBox(m, glass, {x[0], 0.5, 3.59}, {x[1], 1.45, 3.612});
        auto xr = sideSpan(s, 0.3, 1.2);
        addBox(m, glass, {xr[0], 1.05, 1.688}, {xr[1], 1.45, 1.71});
        auto xs = sideSpan(s, 1.39, 1.412);
        addBox(m, glass, {xs[0], 0.5, 2.0}, {xs[1], 1.45, 2.6});
        addBox(m, glass, {xs[0], 0.5, 2.75}, {xs[1], 1.45, 3.3});
    }

    // Short hood ahead of the cab with headlights and a warning stripe.
    const std::vector<Vec2> nose = {{-1.0, -1.3}, {1.0, -1.3}, {1.0, 0.35}, {0.8, 0.5}, {-0.8, 0.5}, {-1.0, 0.35}};
    addProfileSolid(m, paint, paint, nose, {3.6, 0}, {4.95, 0});
    addBox(m, headlight, {-0.6, 0.1, 4.94}, {-0.3, 0.3, 4.97});
    addBox(m, headlight, {0.3, 0.1, 4.94}, {0.6, 0.3, 4.97});
    addBox(m, trim, {-0.9, -1.0, 4.94}, {0.9, -0.8, 4.965});

    // Handrails along the walkways, behind and ahead of the cab.
    const auto rear = railingProfile(-5.2, 1.65, -0.42, -0.36, -1.3, {-5.175, -3.9, -2.6, -1.3, 0.0, 1.625}, 0.025);
    const auto front = railingProfile(3.65, 5.2, -0.42, -0.36, -1.3, {3.675, 5.175}, 0.025);
    for (double s : {-1.0, 1.0}) {
        addRailing(m, trim, s, 1.42, 1.46, rear);
        addRailing(m, trim, s, 1.42, 1.46, front);
    }
    m.transform({Mat3::halfTurnY(), {}});
    return m;
}

Model trainWagon() {
    Model m("trainWagon");
    const int paint = m.addMaterial(paintMaterial({0.55, 0.2, 0.12}));
    const int roof = m.addMaterial(colored("roof", {0.4, 0.41, 0.43}, 0.3, 150));
    const int frame = m.addMaterial(colored("frame", {0.07, 0.07, 0.08}, 0.15, 80));
    const int door = m.addMaterial(colored("door", {0.3, 0.3, 0.32}, 0.3, 150));
    const int metal = m.addMaterial(colored("metal", {0.62, 0.64, 0.66}, 0.7, 500));

    addBox(m, frame, {-1.2, -1.8, -4.3}, {1.2, -1.45, 4.3});
    addBox(m, frame, {-1.5, -1.45, -4.4}, {1.5, -1.3, 4.4});
    // Body with its ribs in one outline; sliding doors hung on their rails.
    addPlanProfileSolid(m, paint, paint,
                        ribbedPlan(1.42, 4.3, 0.035, 0.04, {-3.9, -2.9, -1.9, 1.9, 2.9, 3.9}, {-0.9, 0.0, 0.9}), -1.3,
                        1.55);
    const std::vector<Vec2> doorAndRails = {{2.3, 1.46},   {-2.3, 1.46},  {-2.3, 1.4},   {-1.1, 1.4},
                                            {-1.1, -1.22}, {-2.3, -1.22}, {-2.3, -1.28}, {2.3, -1.28},
                                            {2.3, -1.22},  {1.1, -1.22},  {1.1, 1.4},    {2.3, 1.4}};
    for (double s : {-1.0, 1.0}) addRailing(m, door, s, 1.42, 1.45, doorAndRails);
    const std::vector<Vec2> roofProfile = {{1.48, 1.5},   {1.48, 1.6}, {1.1, 1.7},   {0.55, 1.77}, {0.0, 1.8},
                                           {-0.55, 1.77}, {-1.1, 1.7}, {-1.48, 1.6}, {-1.48, 1.5}};
    addProfileSolid(m, roof, roof, roofProfile, {-4.4, 0}, {4.4, 0});
    for (double sign : {-1.0, 1.0}) addWagonEnd(m, frame, metal, sign, 4.5, -1.8, -1.6, 1.2);
    m.transform({Mat3::halfTurnY(), {}});
    return m;
}

Model trainWagon2() {
    Model m("trainWagon2");
    const int paint = m.addMaterial(paintMaterial({0.8, 0.8, 0.78}));
    const int frame = m.addMaterial(colored("frame", {0.07, 0.07, 0.08}, 0.15, 80));
    const int metal = m.addMaterial(colored("metal", {0.62, 0.64, 0.66}, 0.7, 500));
    const int trim = m.addMaterial(colored("trim", {0.95, 0.75, 0.08}, 0.3, 200));

    // Tank: a cylinder of radius 1.3 with dished ends, on saddles.
    std::vector<LathePoint> tankLoop = {
        {-4.4, 0.0}, {-4.32, 0.55, false}, {-4.12, 1.0, false}, {-3.9, 1.3},
        {3.9, 1.3},  {4.12, 1.0, false},   {4.32, 0.55, false}, {4.4, 0.0},
    };
    addLathe(m, paint, tankLoop, 16, Xform::at(axes::xToZ(), {0, 0.1, 0}));
    for (double z : {-2.0, 2.0}) {
        addLathe(m, metal, {{z - 0.05, 1.27}, {z + 0.05, 1.27}, {z + 0.05, 1.33}, {z - 0.05, 1.33}}, 16,
                 Xform::at(axes::xToZ(), {0, 0.1, 0}));
    }
    addLathe(m, metal, {{1.2, 0.0}, {1.2, 0.45}, {1.62, 0.45}, {1.62, 0.3}, {1.7, 0.3}, {1.7, 0.0}}, 16,
             Xform::at(axes::xToY(), {}));

    addBox(m, frame, {-1.2, -1.7, -4.3}, {1.2, -1.35, 4.3});
    addBox(m, frame, {-1.5, -1.35, -4.4}, {1.5, -1.22, 4.4});
    for (double z : {-2.5, 0.0, 2.5}) addBox(m, frame, {-1.0, -1.22, z - 0.2}, {1.0, -0.95, z + 0.2});

    // Top platform round the dome with its railing.
    addBox(m, trim, {-0.75, 1.42, -0.9}, {0.75, 1.47, 0.9});
    const auto top = railingProfile(-0.9, 0.9, 1.66, 1.7, 1.47, {-0.875, 0.875}, 0.025);
    const auto deck = railingProfile(-4.3, 4.3, -0.76, -0.7, -1.22, {-4.275, -2.5, 0.0, 2.5, 4.275}, 0.025);
    for (double s : {-1.0, 1.0}) {
        addRailing(m, trim, s, 0.7, 0.75, top);
        addRailing(m, trim, s, 1.44, 1.48, deck);
    }
    for (double sign : {-1.0, 1.0}) addWagonEnd(m, frame, metal, sign, 4.5, -1.7, -1.5, 1.2);
    m.transform({Mat3::halfTurnY(), {}});
    return m;
}

}  // namespace mediagen
