// Wooden crate on two skids, 4 x 2 x 2 overall (the scene scales it to
// 2X x X x X). Like the scene's stand-in block (a beam held up by two end
// plates), the skids sit at the ends and leave the middle open along z, so
// the forklift's tines slide in under the crate.
#include <array>
#include <cmath>

#include "Materials.h"
#include "Models.h"
#include "Shapes.h"

namespace mediagen {
namespace {

// The crate: framed edges round recessed board panels.
constexpr double kHalfX = 2, kHalfY = 0.725, kHalfZ = 0.85, kCenterY = 0.275, kBeam = 0.14;
constexpr double kInset = 0.07, kBraceOut = 0.05;

// The diagonal brace on a long face (normalAxis 1: a y face, 2: a z face,
// sign: which of the two), corner to corner across its panel. Its ends
// disappear into the frame beams.
void addBrace(Model& m, int wood, int normalAxis, double sign) {
    const double half = normalAxis == 1 ? kHalfZ : kHalfY;
    const double faceOut = normalAxis == 1 ? kHalfY : kHalfZ;
    const double x0 = -(kHalfX - kBeam), x1 = kHalfX - kBeam, t0 = -(half - kBeam), t1 = half - kBeam;
    const double dx = x1 - x0, dt = t1 - t0, len = std::sqrt(dx * dx + dt * dt);
    const double halfWidth = 0.1, px = -dt / len * halfWidth, pt = dx / len * halfWidth;
    auto point = [&](double x, double t, double n) {
        return normalAxis == 1 ? Vec3{x, kCenterY + sign * n, t} : Vec3{x, kCenterY + t, sign * n};
    };
    std::array<Vec3, 8> c;
    for (int i = 0; i < 8; ++i) {
        bool far = i & 1, side = i & 2, out = i & 4;
        double x = (far ? x1 : x0) + (side ? px : -px);
        double t = (far ? t1 : t0) + (side ? pt : -pt);
        c[i] = point(x, t, out ? faceOut - kInset + kBraceOut : faceOut - kInset - 0.02);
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
    const int wood = m.addMaterial(textured("wood", "wood.jpg", 0.05, 30));
    Material boards = textured("boards", "wood.jpg", 0.03, 20);
    boards.diffuse = {0.72, 0.68, 0.62};
    boards.ambient = {0.36, 0.34, 0.31};
    const int panel = m.addMaterial(boards);

    auto beam = [&](Vec3 lo, Vec3 hi) { addBox(m, wood, lo, hi, {}, boxUv(lo, hi, 1.0)); };
    const double yLo = kCenterY - kHalfY, yHi = kCenterY + kHalfY;
    // Long edges run the full length; uprights and cross bars frame the ends.
    for (double y0 : {yLo, yHi - kBeam}) {
        for (double z0 : {-kHalfZ, kHalfZ - kBeam}) beam({-kHalfX, y0, z0}, {kHalfX, y0 + kBeam, z0 + kBeam});
    }
    for (double x0 : {-kHalfX, kHalfX - kBeam}) {
        for (double z0 : {-kHalfZ, kHalfZ - kBeam}) beam({x0, yLo + kBeam, z0}, {x0 + kBeam, yHi - kBeam, z0 + kBeam});
        for (double y0 : {yLo, yHi - kBeam}) beam({x0, y0, -kHalfZ + kBeam}, {x0 + kBeam, y0 + kBeam, kHalfZ - kBeam});
    }
    const Vec3 lo{-(kHalfX - kInset), yLo + kInset, -(kHalfZ - kInset)},
        hi{kHalfX - kInset, yHi - kInset, kHalfZ - kInset};
    addBox(m, panel, lo, hi, {}, boxUv(lo, hi, 1.0));
    for (int axis : {1, 2}) {
        addBrace(m, wood, axis, 1);
        addBrace(m, wood, axis, -1);
    }
    // Skids under the ends, as deep as the whole block.
    for (double s : {-1.0, 1.0}) {
        const Vec3 skidLo{s > 0 ? 1.35 : -1.85, -1.0, -1.0}, skidHi{s > 0 ? 1.85 : -1.35, yLo, 1.0};
        beam(skidLo, skidHi);
    }
    return m;
}

}  // namespace mediagen
