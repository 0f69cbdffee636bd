// Tractor unit and box semi-trailer. Both are designed with the front
// towards +z and turned a half turn at the end, because the scene turns them
// back. Tractor: 2.6 wide, 3 high, 6 long; its fifth wheel sits where the
// scene's hitch joins the trailer (0.6 above the bottom, 2.1 behind the
// centre). Trailer: 2.6 wide, 3.2 high, 9 long, floor 0.44 above its lowest
// point, king pin 0.9 behind its front.
#include <array>

#include "Materials.h"
#include "Models.h"
#include "Profiles.h"
#include "Shapes.h"

namespace mediagen {
namespace {

// x span of a part on the right (s > 0) or mirrored to the left.
std::array<double, 2> sideSpan(double s, double inner, double outer) {
    return s > 0 ? std::array<double, 2>{inner, outer} : std::array<double, 2>{-outer, -inner};
}

Material chromeMaterial() { return colored("chrome", {0.75, 0.76, 0.78}, 0.9, 700); }
Material lightMaterial() {
    Material m = colored("headlight", {0.95, 0.95, 0.85}, 0.9, 800);
    m.ambient = {0.85, 0.85, 0.75};
    return m;
}
Material tailMaterial() {
    Material m = colored("taillight", {0.85, 0.05, 0.04}, 0.6, 600);
    m.ambient = {0.6, 0.04, 0.03};
    return m;
}

// Cab side profile (z, y) with the front wheel arch cut round the scene's
// front wheel (z 2.4, y -1.65, radius 0.62).
std::vector<Vec2> cabProfile() {
    const Vec2 wheel{2.4, -1.65};
    const double arch = 0.72, bottom = -1.2, front = 2.85;
    std::vector<Vec2> p = {{0.45, bottom}};
    appendArc(p, wheel, arch, arcAngleAtY(wheel, arch, bottom, false), arcAngleAtX(wheel, arch, front), 5);
    p.push_back({front, 0.2});
    p.push_back({2.78, 0.35});
    p.push_back({2.62, 1.05});
    p.push_back({2.5, 1.1});
    p.push_back({0.45, 1.1});
    return p;
}

}  // namespace

Model truckEngine() {
    Model m("truckEngine");
    const int paint = m.addMaterial(colored("paint", {0.08, 0.22, 0.55}, 0.6, 400));
    const int chassis = m.addMaterial(colored("chassis", {0.08, 0.08, 0.09}, 0.15, 80));
    const int chrome = m.addMaterial(chromeMaterial());
    const int glass = m.addMaterial(colored("glass", {0.10, 0.13, 0.18}, 0.9, 900));
    const int headlight = m.addMaterial(lightMaterial());
    const int taillight = m.addMaterial(tailMaterial());
    const int tank = m.addMaterial(colored("tank", {0.62, 0.64, 0.66}, 0.7, 500));

    // Frame: two rails and cross members; bottom of the model at y = -1.5.
    for (double s : {-1.0, 1.0}) {
        auto x = sideSpan(s, 0.35, 0.55);
        addBox(m, chassis, {x[0], -1.5, -2.95}, {x[1], -1.2, 2.75});
    }
    for (double z : {2.5, 0.5, -1.5}) addBox(m, chassis, {-0.35, -1.45, z - 0.08}, {0.35, -1.25, z + 0.08});

    // Cab with its wheel arches, roof fairing, glass, grille and lights.
    addSideProfileSolid(m, paint, paint, cabProfile(), {-1.25, 0}, {1.25, 0});
    std::array<Vec3, 8> fairing;
    for (int i = 0; i < 8; ++i) {
        bool up = i & 2, fore = i & 4;
        double hw = up ? 1.1 : 1.2;
        double z = fore ? (up ? 1.0 : 2.3) : 0.5;
        fairing[i] = {(i & 1) ? hw : -hw, up ? 1.5 : 1.1, z};
    }
    addHexahedron(m, paint, fairing);
    // Windscreen on the sloped front between (2.78, 0.35) and (2.62, 1.05).
    addPanel(m, glass, {Vec3{-1.25, 0.35, 2.78}, {1.25, 0.35, 2.78}, {1.25, 1.05, 2.62}, {-1.25, 1.05, 2.62}},
             {0, 0.2, 1}, 0.1, 0.07, 0.012, 0.03);
    for (double s : {-1.0, 1.0}) {
        const std::vector<Vec2> window = {{2.58, 0.3}, {2.46, 0.95}, {1.6, 0.95}, {1.6, 0.3}};
        auto x = sideSpan(s, 1.22, 1.262);
        addSideProfileSolid(m, glass, glass, window, {x[0], 0}, {x[1], 0});
        // Door handle and step.
        auto h = sideSpan(s, 1.25, 1.265);
        addBox(m, chrome, {h[0], 0.1, 1.7}, {h[1], 0.15, 1.9});
        auto step = sideSpan(s, 1.0, 1.24);
        addBox(m, chassis, {step[0], -1.3, 1.0}, {step[1], -1.24, 1.55});
        // Mirror on an arm ahead of the door.
        auto arm = sideSpan(s, 1.25, 1.3);
        addBox(m, chrome, {arm[0], 0.55, 2.5}, {arm[1], 0.6, 2.56});
        auto head = sideSpan(s, 1.27, 1.3);
        addBox(m, chassis, {head[0], 0.3, 2.47}, {head[1], 0.82, 2.55});
    }
    addBox(m, chrome, {-0.8, -0.6, 2.84}, {0.8, 0.15, 2.865});
    for (double y : {-0.45, -0.25, -0.05}) addBox(m, chassis, {-0.75, y, 2.86}, {0.75, y + 0.06, 2.87});
    for (double s : {-1.0, 1.0}) {
        auto x = sideSpan(s, 0.85, 1.15);
        addBox(m, headlight, {x[0], -0.7, 2.84}, {x[1], -0.45, 2.865});
    }
    addBox(m, chrome, {-1.25, -1.05, 2.8}, {1.25, -0.7, 3.0});

    // Fuel tanks between the front wheels and the drive axles, exhaust
    // stacks behind the cab.
    for (double s : {-1.0, 1.0}) {
        addCylinder(m, tank, -0.15, 1.6, 0.32, 14, Xform::at(axes::xToZ(), {s * 0.85, -1.12, 0}));
        addCylinder(m, chrome, -0.7, 1.5, 0.08, 12, Xform::at(axes::xToY(), {s * 1.05, 0, 0.33}));
    }

    // Fifth wheel: mounting plate and coupling disc, top at y = -0.9.
    addBox(m, chassis, {-0.7, -1.2, -2.7}, {0.7, -0.98, -1.5});
    addCylinder(m, chrome, -0.98, -0.9, 0.6, 16, Xform::at(axes::xToY(), {0, 0, -2.1}));

    // Rear: mudguards over the drive axles, light bar with tail lights, flaps.
    for (double s : {-1.0, 1.0}) {
        auto guard = sideSpan(s, 0.88, 1.3);
        addBox(m, chassis, {guard[0], -0.99, -3.0}, {guard[1], -0.94, -0.38});
        auto flap = sideSpan(s, 0.9, 1.28);
        addBox(m, chassis, {flap[0], -1.45, -3.0}, {flap[1], -0.99, -2.98});
        auto lamp = sideSpan(s, 0.75, 1.1);
        addBox(m, taillight, {lamp[0], -1.32, -3.0}, {lamp[1], -1.16, -2.97});
    }
    addBox(m, chassis, {-0.7, -1.34, -2.98}, {0.7, -1.14, -2.9});

    m.transform({Mat3::halfTurnY(), {}});
    return m;
}

Model truckTrailer() {
    Model m("truckTrailer");
    const int panel = m.addMaterial(textured("panel", "trailer.png", 0.3, 200));
    const int body = m.addMaterial(colored("body", {0.9, 0.9, 0.88}, 0.3, 200));
    const int frame = m.addMaterial(colored("frame", {0.08, 0.08, 0.09}, 0.15, 80));
    const int metal = m.addMaterial(colored("metal", {0.62, 0.64, 0.66}, 0.7, 500));
    const int taillight = m.addMaterial(tailMaterial());

    // Van body: floor at y = -1.16, roof at 1.6, sides textured, read from
    // the front on both sides. Front end at z = 4.5, rear doors at -4.45.
    const Vec3 lo{-1.28, -1.16, -4.45}, hi{1.28, 1.6, 4.5};
    UvFn sideUv = [lo, hi](Vec3 p, Vec3 n) {
        double along = (p.z - lo.z) / (hi.z - lo.z);
        double up = (p.y - lo.y) / (hi.y - lo.y);
        if (n.x > 0.5) return Vec2{1 - along, up};
        if (n.x < -0.5) return Vec2{along, up};
        return Vec2{0, 0};
    };
    addBox(m, {panel, panel, body, body, body, body}, lo, hi, {}, sideUv);

    // Corner rails, rear door frame and lock bars.
    for (double s : {-1.0, 1.0}) {
        auto x = sideSpan(s, 1.24, 1.3);
        addBox(m, metal, {x[0], 1.52, -4.5}, {x[1], 1.6, 4.5});
        addBox(m, metal, {x[0], -1.16, -4.5}, {x[1], -1.08, 4.5});
        auto post = sideSpan(s, 1.12, 1.3);
        addBox(m, metal, {post[0], -1.08, -4.5}, {post[1], 1.52, -4.44});
        addBox(m, metal, {post[0], -1.08, 4.44}, {post[1], 1.52, 4.5});
    }
    addBox(m, metal, {-1.12, 1.42, -4.5}, {1.12, 1.52, -4.44});
    addBox(m, metal, {-0.015, -1.08, -4.47}, {0.015, 1.42, -4.445});
    for (double x : {-0.75, -0.3, 0.3, 0.75}) addBox(m, metal, {x - 0.03, -0.95, -4.5}, {x + 0.03, 1.35, -4.46});
    for (double s : {-1.0, 1.0}) {
        auto lamp = sideSpan(s, 0.85, 1.1);
        addBox(m, taillight, {lamp[0], -1.05, -4.5}, {lamp[1], -0.9, -4.46});
    }

    // Under-frame: rails, landing legs near the front, axle hangers and
    // springs over the two rear axles (z -2.66 and -4.05), bumper.
    for (double s : {-1.0, 1.0}) {
        auto rail = sideSpan(s, 0.4, 0.55);
        addBox(m, frame, {rail[0], -1.36, -4.4}, {rail[1], -1.16, 4.3});
        auto leg = sideSpan(s, 0.75, 0.87);
        addBox(m, metal, {leg[0], -1.55, 2.3}, {leg[1], -1.16, 2.42});
        auto foot = sideSpan(s, 0.7, 0.92);
        addBox(m, frame, {foot[0], -1.6, 2.24}, {foot[1], -1.55, 2.48});
        auto hanger = sideSpan(s, 0.6, 0.8);
        for (double z : {-2.657, -4.05}) {
            addBox(m, frame, {hanger[0], -1.6, z - 0.45}, {hanger[1], -1.5, z + 0.45});
            addBox(m, frame, {hanger[0], -1.5, z - 0.08}, {hanger[1], -1.36, z + 0.08});
        }
        auto guard = sideSpan(s, 1.18, 1.25);
        addBox(m, frame, {guard[0], -1.5, -1.9}, {guard[1], -1.36, 2.2});
    }
    for (double z : {-1.9, 0.1, 2.2}) addBox(m, frame, {-1.18, -1.36, z - 0.05}, {1.18, -1.26, z + 0.05});
    addBox(m, frame, {-0.85, -1.5, -4.5}, {0.85, -1.36, -4.4});
    addCylinder(m, metal, -1.22, -1.16, 0.07, 12, Xform::at(axes::xToY(), {0, 0, 3.6}));

    m.transform({Mat3::halfTurnY(), {}});
    return m;
}

}  // namespace mediagen
