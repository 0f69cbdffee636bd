// Compact hatchback, 4.6 long, 2.0 wide, 1.5 high, front towards +z. The
// scene hangs 0.75 wheels a wheel radius in from each end and 0.19 below
// the sills, so the wheel arches are cut round those places.
#include <array>

#include "Materials.h"
#include "Models.h"
#include "Profiles.h"
#include "Shapes.h"

namespace mediagen {
namespace {

constexpr double kWheelZ = 1.925, kWheelY = -0.9375, kArchRadius = 0.47;
constexpr double kSill = -0.75, kFront = 2.29;

// Lower body seen from the side: sills, arches, nose, bonnet, beltline, tail.
std::vector<Vec2> lowerBodyProfile() {
    std::vector<Vec2> p;
    const Vec2 front{kWheelZ, kWheelY}, rear{-kWheelZ, kWheelY};
    const double sillFront = arcAngleAtY(front, kArchRadius, kSill, false);
    const double sillRear = arcAngleAtY(rear, kArchRadius, kSill, true);
    const double noseAngle = arcAngleAtX(front, kArchRadius, kFront);
    const double tailAngle = arcAngleAtX(rear, kArchRadius, -kFront);
    appendArc(p, front, kArchRadius, sillFront, noseAngle, 6);
    p.push_back({kFront, -0.16});
    p.push_back({2.22, -0.07});
    p.push_back({2.05, -0.02});
    p.push_back({1.2, 0.03});
    p.push_back({0.85, 0.05});
    p.push_back({-1.6, 0.05});
    p.push_back({-2.2, 0.0});
    p.push_back({-kFront, -0.12});
    appendArc(p, rear, kArchRadius, tailAngle, sillRear, 6);
    return p;
}

const std::vector<Vec2> kCabin = {{0.95, -0.04}, {0.12, 0.71}, {-0.35, 0.75}, {-1.55, 0.74},
                                  {-1.95, 0.66}, {-2.17, 0.3}, {-2.2, -0.04}};
const LinearOfY kCabinHalfWidth{0.93, -0.2};

// A corner of the cabin's outer surface on the right (+1) or left (-1).
Vec3 cabinPoint(Vec2 zy, double side) { return {side * kCabinHalfWidth.at(zy.y), zy.y, zy.x}; }

// Glass on the cabin face between two cabin profile points, cut to heights.
void addCabinGlass(Model& m, int glass, Vec2 a, Vec2 b, double yLo, double yHi, double marginX, double marginV,
                   Vec3 outward) {
    Vec2 lo = atHeight(a, b, yLo), hi = atHeight(a, b, yHi);
    addPanel(m, glass, {cabinPoint(lo, -1), cabinPoint(lo, 1), cabinPoint(hi, 1), cabinPoint(hi, -1)}, outward, marginX,
             marginV, 0.012, 0.03);
}

void addSideWindows(Model& m, int glass, double side) {
    const std::vector<Vec2> front = {{0.70, 0.12}, {0.13, 0.64}, {-0.42, 0.66}, {-0.42, 0.12}};
    const std::vector<Vec2> rear = {{-0.56, 0.12}, {-0.56, 0.66}, {-1.52, 0.66}, {-1.84, 0.58}, {-1.98, 0.12}};
    // The glass follows the cabin's inward lean: 0.03 into it, 0.012 out.
    LinearOfY outer{side * (kCabinHalfWidth.at0 + 0.012), side * kCabinHalfWidth.perY};
    LinearOfY inner{side * (kCabinHalfWidth.at0 - 0.03), side * kCabinHalfWidth.perY};
    for (const auto* window : {&front, &rear}) {
        if (side > 0)
            addSideProfileSolid(m, glass, glass, *window, inner, outer);
        else
            addSideProfileSolid(m, glass, glass, *window, outer, inner);
    }
}

}  // namespace

Model car() {
    Model m("car");
    const int paint = m.addMaterial(colored("paint", {0.72, 0.07, 0.05}, 0.6, 400));
    const int glass = m.addMaterial(colored("glass", {0.10, 0.13, 0.18}, 0.9, 900));
    const int trim = m.addMaterial(colored("trim", {0.07, 0.07, 0.08}, 0.2, 100));
    Material head = colored("headlight", {0.95, 0.95, 0.85}, 0.9, 800);
    head.ambient = {0.85, 0.85, 0.75};
    const int headlight = m.addMaterial(head);
    Material tail = colored("taillight", {0.85, 0.05, 0.04}, 0.6, 600);
    tail.ambient = {0.6, 0.04, 0.03};
    const int taillight = m.addMaterial(tail);
    const int plate = m.addMaterial(colored("plate", {0.92, 0.92, 0.88}, 0.1, 50));

    addSideProfileSolid(m, paint, paint, lowerBodyProfile(), {-0.98, 0}, {0.98, 0});
    addSideProfileSolid(m, paint, paint, kCabin, {-kCabinHalfWidth.at0, -kCabinHalfWidth.perY}, kCabinHalfWidth);

    addCabinGlass(m, glass, kCabin[0], kCabin[1], 0.08, 0.69, 0.09, 0.05, {0, 1, 1});
    addCabinGlass(m, glass, kCabin[5], kCabin[4], 0.34, 0.64, 0.12, 0.03, {0, 1, -1});
    addSideWindows(m, glass, 1);
    addSideWindows(m, glass, -1);

    // Front: grille, headlights, bumper and plate; the rear mirrors it.
    addBox(m, trim, {-0.42, -0.38, 2.27}, {0.42, -0.2, 2.3});
    for (double s : {-1.0, 1.0}) {
        addBox(m, headlight, {s > 0 ? 0.52 : -0.86, -0.36, 2.27}, {s > 0 ? 0.86 : -0.52, -0.2, 2.3});
        addBox(m, taillight, {s > 0 ? 0.58 : -0.88, -0.36, -2.3}, {s > 0 ? 0.88 : -0.58, -0.18, -2.27});
    }
    addBox(m, trim, {-0.62, -0.62, 2.24}, {0.62, -0.44, 2.295});
    addBox(m, trim, {-0.62, -0.62, -2.295}, {0.62, -0.44, -2.24});
    addBox(m, plate, {-0.22, -0.58, 2.28}, {0.22, -0.48, 2.3});
    addBox(m, plate, {-0.22, -0.36, -2.3}, {0.22, -0.25, -2.28});

    // Sides: sill skirts, door handles, mirrors.
    for (double s : {-1.0, 1.0}) {
        auto span = [s](double inner, double outer) {
            return std::array<double, 2>{s > 0 ? inner : -outer, s > 0 ? outer : -inner};
        };
        auto skirt = span(0.97, 0.99);
        addBox(m, trim, {skirt[0], -0.75, -1.40}, {skirt[1], -0.62, 1.40});
        auto handle = span(0.975, 0.99);
        addBox(m, trim, {handle[0], -0.08, 0.05}, {handle[1], -0.04, 0.2});
        addBox(m, trim, {handle[0], -0.08, -1.05}, {handle[1], -0.04, -0.9});
        auto mirror = span(0.88, 1.0);
        std::array<Vec3, 8> c;
        for (int i = 0; i < 8; ++i) {
            double x = (i & 1) ? mirror[1] : mirror[0];
            double y = (i & 2) ? 0.24 : 0.1;
            double z = (i & 4) ? 0.74 : 0.62;
            // The outer end is smaller and swept back.
            bool outerEnd = (s > 0) == ((i & 1) != 0);
            if (outerEnd) {
                y = (i & 2) ? 0.22 : 0.12;
                z -= 0.04;
            }
            c[i] = {x, y, z};
        }
        addHexahedron(m, trim, c);
    }
    return m;
}

}  // namespace mediagen
