// Rough-terrain forklift and its forks, front towards +z.
//
// The scene does not centre the forklift: it hangs the 1.5 wheels from the
// model origin at (+-(0.5 W - 0.22), -0.675, +-(0.425 L - 0.75)) and slides
// the forks on a vertical line 0.5325 L ahead of the origin at the origin's
// height. The body is therefore built round an origin 1.43 above the ground:
// 2.0 wide, from y -1.25 to 1.75 (height 3), from z -1.92 to 2.08 (length
// 4), so the wheels sit at z +-0.95 under the deck and the mast's front face
// (z 2.08) stays 0.05 behind the forks' back (z 0.5325 L = 2.13).
#include <array>

#include "Materials.h"
#include "Models.h"
#include "Shapes.h"

namespace mediagen {
namespace {

std::array<double, 2> sideSpan(double s, double inner, double outer) {
    return s > 0 ? std::array<double, 2>{inner, outer} : std::array<double, 2>{-outer, -inner};
}

// Hexahedron with a rectangular bottom [x, z] at y0 and the top at y1
// shifted by dz (slanted posts, leaning seat backs).
std::array<Vec3, 8> slanted(double x0, double x1, double y0, double y1, double z0, double z1, double dz) {
    std::array<Vec3, 8> c;
    for (int i = 0; i < 8; ++i) {
        bool up = i & 2;
        c[i] = {(i & 1) ? x1 : x0, up ? y1 : y0, ((i & 4) ? z1 : z0) + (up ? dz : 0)};
    }
    return c;
}

}  // namespace

Model forklift() {
    Model m("forklift");
    const int paint = m.addMaterial(colored("paint", {0.93, 0.68, 0.05}, 0.5, 300));
    const int dark = m.addMaterial(colored("dark", {0.12, 0.12, 0.13}, 0.2, 100));
    const int counterweight = m.addMaterial(colored("counterweight", {0.25, 0.26, 0.28}, 0.3, 150));
    const int metal = m.addMaterial(colored("metal", {0.62, 0.64, 0.66}, 0.7, 500));
    const int seat = m.addMaterial(colored("seat", {0.1, 0.1, 0.1}, 0.1, 50));
    Material head = colored("headlight", {0.95, 0.95, 0.85}, 0.9, 800);
    head.ambient = {0.85, 0.85, 0.75};
    const int headlight = m.addMaterial(head);

    // Frame: a wide front block between the drive wheels, a narrow spine
    // between the steered rear wheels so they can turn, the deck over all.
    addBox(m, dark, {-0.42, -1.25, 0.0}, {0.42, 0.16, 1.9});
    addBox(m, dark, {-0.3, -1.2, -1.92}, {0.3, 0.16, 0.0});
    addBox(m, paint, {-1.0, 0.16, -1.1}, {1.0, 0.3, 1.8});

    // Counterweight with a chamfered top rear edge, and a low rear bumper.
    std::array<Vec3, 8> cw;
    for (int i = 0; i < 8; ++i) {
        bool up = i & 2, fore = i & 4;
        double z = fore ? -1.1 : (up ? -1.72 : -1.92);
        cw[i] = {(i & 1) ? 1.0 : -1.0, up ? 1.0 : 0.16, z};
    }
    addHexahedron(m, counterweight, cw);
    addBox(m, counterweight, {-0.9, -0.35, -1.92}, {0.9, 0.16, -1.78});

    // Engine hood, seat, dashboard cowl, steering column and wheel.
    addBox(m, paint, {-0.75, 0.3, -1.1}, {0.75, 0.75, 0.2});
    addBox(m, seat, {-0.32, 0.75, -0.7}, {0.32, 0.9, -0.2});
    addHexahedron(m, seat, slanted(-0.32, 0.32, 0.75, 1.3, -0.86, -0.72, -0.08));
    std::array<Vec3, 8> cowl;
    for (int i = 0; i < 8; ++i) {
        bool up = i & 2, fore = i & 4;
        cowl[i] = {(i & 1) ? 0.6 : -0.6, up ? (fore ? 0.95 : 0.85) : 0.3, fore ? 1.4 : 0.9};
    }
    addHexahedron(m, paint, cowl);
    const Vec3 columnDir{0, 0.55, -0.83};
    const Mat3 column = basisAlongX(columnDir);
    addCylinder(m, dark, 0, 0.3, 0.035, 10, Xform::at(column, {0, 0.88, 1.0}));
    const Vec3 hub = Vec3{0, 0.88, 1.0} + columnDir * (0.3 / length(columnDir));
    std::vector<LathePoint> ring = {{-0.02, 0.15}, {0.02, 0.15}, {0.02, 0.19}, {-0.02, 0.19}};
    addLathe(m, dark, ring, 16, Xform::at(column, hub));

    // Overhead guard: rear posts on the counterweight, slanted front posts,
    // side rails and cross slats; top at y 1.75.
    for (double s : {-1.0, 1.0}) {
        auto x = sideSpan(s, 0.78, 0.86);
        addBox(m, dark, {x[0], 1.0, -1.05}, {x[1], 1.68, -0.97});
        addHexahedron(m, dark, slanted(x[0], x[1], 0.3, 1.68, 1.35, 1.43, -0.2));
        auto rail = sideSpan(s, 0.76, 0.88);
        addBox(m, dark, {rail[0], 1.66, -1.1}, {rail[1], 1.75, 1.3});
        auto lamp = sideSpan(s, 0.7, 0.78);
        addBox(m, headlight, {lamp[0], 1.2, 1.2}, {lamp[1], 1.32, 1.3});
    }
    for (double z : {-1.05, -0.55, -0.05, 0.45, 0.95}) addBox(m, dark, {-0.76, 1.68, z}, {0.76, 1.74, z + 0.08});

    // Mast: outer and inner channels, cross bars, lift cylinder with its
    // chain sheave, and the two tilt cylinders from the cowl.
    for (double s : {-1.0, 1.0}) {
        auto outer = sideSpan(s, 0.5, 0.62);
        addBox(m, metal, {outer[0], -1.15, 1.9}, {outer[1], 1.75, 2.08});
        auto inner = sideSpan(s, 0.36, 0.46);
        addBox(m, metal, {inner[0], -1.05, 1.94}, {inner[1], 1.62, 2.06});
        addCylinder(m, metal, 1.4, 1.92, 0.045, 10, Xform::at(axes::xToZ(), {s * 0.55, 0.4, 0}));
    }
    addBox(m, metal, {-0.5, 1.62, 1.92}, {0.5, 1.72, 2.06});
    addBox(m, metal, {-0.5, -1.12, 1.92}, {0.5, -1.0, 2.06});
    addCylinder(m, metal, -1.0, 1.3, 0.07, 12, Xform::at(axes::xToY(), {0, 0, 1.82}));
    addCylinder(m, dark, -0.2, 0.2, 0.06, 12, Xform::translation({0, 1.36, 1.82}));
    return m;
}

Model forks() {
    Model m("forks");
    const int carriage = m.addMaterial(colored("carriage", {0.12, 0.12, 0.13}, 0.2, 100));
    const int steel = m.addMaterial(colored("steel", {0.35, 0.36, 0.38}, 0.6, 400));

    // Carriage plate: two bars between side plates, rear face at z 0.
    const double hw = 2.0 / 3.0;
    addBox(m, carriage, {-0.58, 0.12, 0.01}, {0.58, 0.3, 0.1});
    addBox(m, carriage, {-0.58, 0.5, 0.01}, {0.58, 0.66, 0.1});
    for (double s : {-1.0, 1.0}) {
        auto x = sideSpan(s, 0.58, hw);
        addBox(m, carriage, {x[0], 0.12, 0.0}, {x[1], 0.66, 0.12});
        addBox(m, carriage, {x[0], 0.66, 0.0}, {x[1], 1.9, 0.1});
    }
    // Load backrest: uprights and a top bar.
    for (double x : {-0.42, -0.14, 0.14, 0.42}) addBox(m, carriage, {x - 0.025, 0.66, 0.03}, {x + 0.025, 1.82, 0.08});
    addBox(m, carriage, {-0.58, 1.82, 0.02}, {0.58, 1.9, 0.09});
    addBox(m, carriage, {-0.58, 1.2, 0.025}, {0.58, 1.26, 0.085});

    // Tines: an upright shank hooked on the carriage and a blade tapering
    // to its tip.
    for (double s : {-1.0, 1.0}) {
        auto x = sideSpan(s, 0.27, 0.43);
        addBox(m, steel, {x[0], 0.0, 0.1}, {x[1], 0.75, 0.18});
        std::array<Vec3, 8> blade;
        for (int i = 0; i < 8; ++i) {
            bool up = i & 2, tip = i & 4;
            blade[i] = {(i & 1) ? x[1] : x[0], up ? (tip ? 0.03 : 0.07) : 0.0, tip ? 1.7 : 0.18};
        }
        addHexahedron(m, steel, blade);
    }
    return m;
}

}  // namespace mediagen
