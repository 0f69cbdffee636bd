// Wooden crate, 4 x 2 x 2 (the scene scales it to 2X x X x X): framed edges,
// recessed board panels and a diagonal brace on each long face.
#include "Materials.h"
#include "Models.h"
#include "Shapes.h"

#include <array>

namespace mediagen {
namespace {

constexpr double kHalfX = 2, kHalf = 1, kBeam = 0.16, kPanel = 0.92, kBraceTop = 0.98;

// The diagonal brace on a long face: `normalAxis` 1 (y) or 2 (z), sign of
// the face, in the face's (x, t) plane from corner to corner of its panel.
void addBrace(Model& m, int wood, int normalAxis, double sign) {
    const double x0 = -(kHalfX - kBeam), x1 = kHalfX - kBeam, t0 = -(kHalf - kBeam), t1 = kHalf - kBeam;
    const double dx = x1 - x0, dt = t1 - t0, len = std::sqrt(dx * dx + dt * dt);
    const double halfWidth = 0.11, px = -dt / len * halfWidth, pt = dx / len * halfWidth;
    auto point = [&](double x, double t, double n) {
        return normalAxis == 1 ? Vec3{x, sign * n, t} : Vec3{x, t, sign * n};
    };
    std::array<Vec3, 8> c;
    for (int i = 0; i < 8; ++i) {
        bool far = i & 1, side = i & 2, out = i & 4;
        double x = (far ? x1 : x0) + (side ? px : -px);
        double t = (far ? t1 : t0) + (side ? pt : -pt);
        c[i] = point(x, t, out ? kBraceTop : kPanel - 0.02);
    }
    UvFn alongBrace = [dx, dt, len, normalAxis](Vec3 p, Vec3) {
        double t = normalAxis == 1 ? p.z : p.y;
        return Vec2{(p.x * dx + t * dt) / len, (-p.x * dt + t * dx) / len};
    };
    addHexahedron(m, wood, c, {}, alongBrace);
}

}  // namespace

Model woodenBlock() {
    Model m("wooddenBlock");
    Material frameWood = textured("wood", "wood.jpg", 0.05, 30);
    const int wood = m.addMaterial(frameWood);
    Material boards = textured("boards", "wood.jpg", 0.03, 20);
    boards.diffuse = {0.72, 0.68, 0.62};
    boards.ambient = {0.36, 0.34, 0.31};
    const int panel = m.addMaterial(boards);

    auto beam = [&](Vec3 lo, Vec3 hi) { addBox(m, wood, lo, hi, {}, boxUv(lo, hi, 1.0)); };
    const double in = kHalf - kBeam, inX = kHalfX - kBeam;
    for (double sy : {-1.0, 1.0}) {
        for (double sz : {-1.0, 1.0}) {
            // Long edges, full length.
            double y0 = sy > 0 ? in : -kHalf, z0 = sz > 0 ? in : -kHalf;
            beam({-kHalfX, y0, z0}, {kHalfX, y0 + kBeam, z0 + kBeam});
        }
    }
    for (double sx : {-1.0, 1.0}) {
        double x0 = sx > 0 ? inX : -kHalfX;
        for (double s : {-1.0, 1.0}) {
            double e0 = s > 0 ? in : -kHalf;
            beam({x0, -in, e0}, {x0 + kBeam, in, e0 + kBeam});  // uprights at the ends
            beam({x0, e0, -in}, {x0 + kBeam, e0 + kBeam, in});  // cross bars at the ends
        }
    }
    const Vec3 lo{-(kHalfX - 0.08), -kPanel, -kPanel}, hi{kHalfX - 0.08, kPanel, kPanel};
    addBox(m, panel, lo, hi, {}, boxUv(lo, hi, 1.0));
    addBrace(m, wood, 1, 1);
    addBrace(m, wood, 1, -1);
    addBrace(m, wood, 2, 1);
    addBrace(m, wood, 2, -1);
    return m;
}

}  // namespace mediagen
