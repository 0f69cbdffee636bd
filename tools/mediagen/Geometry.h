#pragma once
// Small double-precision vector maths for building the media models. The
// generator does its own maths so that its output does not depend on the
// physics library's float types.
#include <cmath>

namespace mediagen {

constexpr double kPi = 3.14159265358979323846;

struct Vec2 {
    double x = 0, y = 0;
};

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(double s, Vec3 a) { return a * s; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double length(Vec3 a) { return std::sqrt(dot(a, a)); }
inline Vec3 lerp(Vec3 a, Vec3 b, double t) { return a + (b - a) * t; }

inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, double s) { return {a.x * s, a.y * s}; }
inline Vec2 lerp2(Vec2 a, Vec2 b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
inline double cross2(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }

// Row-major 3x3 matrix; apply() multiplies a column vector.
struct Mat3 {
    Vec3 r0{1, 0, 0}, r1{0, 1, 0}, r2{0, 0, 1};

    Vec3 apply(Vec3 v) const { return {dot(r0, v), dot(r1, v), dot(r2, v)}; }
    double determinant() const { return dot(r0, cross(r1, r2)); }

    // The matrix whose columns are the images of the x, y and z axes.
    static Mat3 fromColumns(Vec3 cx, Vec3 cy, Vec3 cz) {
        Mat3 m;
        m.r0 = {cx.x, cy.x, cz.x};
        m.r1 = {cx.y, cy.y, cz.y};
        m.r2 = {cx.z, cy.z, cz.z};
        return m;
    }
    // Rotation about y by a half turn, exact (no sine round-off).
    static Mat3 halfTurnY() { return fromColumns({-1, 0, 0}, {0, 1, 0}, {0, 0, -1}); }
    static Mat3 rotationX(double angle) {
        double c = std::cos(angle), s = std::sin(angle);
        return fromColumns({1, 0, 0}, {0, c, s}, {0, -s, c});
    }
    static Mat3 rotationY(double angle) {
        double c = std::cos(angle), s = std::sin(angle);
        return fromColumns({c, 0, -s}, {0, 1, 0}, {s, 0, c});
    }
    static Mat3 rotationZ(double angle) {
        double c = std::cos(angle), s = std::sin(angle);
        return fromColumns({c, s, 0}, {-s, c, 0}, {0, 0, 1});
    }
};

inline Mat3 operator*(const Mat3& a, const Mat3& b) {
    Vec3 cx = a.apply(Vec3{b.r0.x, b.r1.x, b.r2.x});
    Vec3 cy = a.apply(Vec3{b.r0.y, b.r1.y, b.r2.y});
    Vec3 cz = a.apply(Vec3{b.r0.z, b.r1.z, b.r2.z});
    return Mat3::fromColumns(cx, cy, cz);
}

// Rigid (or mirroring) placement of a primitive: p' = basis * p + origin.
struct Xform {
    Mat3 basis;
    Vec3 origin;

    Vec3 point(Vec3 p) const { return basis.apply(p) + origin; }
    Vec3 direction(Vec3 d) const { return basis.apply(d); }

    static Xform translation(Vec3 t) { return {Mat3{}, t}; }
    static Xform at(Mat3 basis, Vec3 origin) { return {basis, origin}; }
};

// Axis-swapping bases used to lay primitives built along x (lathes) or
// extruded along z (profile solids) in other directions. All are rotations.
namespace axes {
// Lathe axis x -> world z (y stays up).
inline Mat3 xToZ() { return Mat3::fromColumns({0, 0, 1}, {0, 1, 0}, {-1, 0, 0}); }
// Lathe axis x -> world y (up).
inline Mat3 xToY() { return Mat3::fromColumns({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}); }
// Profile plane (x, y) -> world (z, y), extrusion z -> world -x.
inline Mat3 profileSide() { return Mat3::fromColumns({0, 0, 1}, {0, 1, 0}, {-1, 0, 0}); }
}  // namespace axes

}  // namespace mediagen

namespace mediagen {

// A rotation taking the local x axis to the unit direction `dir` (for
// lathes and cylinders laid along an arbitrary axis).
inline Mat3 basisAlongX(Vec3 dir) {
    Vec3 x = dir * (1.0 / length(dir));
    Vec3 helper = std::fabs(x.y) < 0.9 ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
    Vec3 z = cross(x, helper);
    z = z * (1.0 / length(z));
    Vec3 y = cross(z, x);
    return Mat3::fromColumns(x, y, z);
}

}  // namespace mediagen
