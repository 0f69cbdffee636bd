#pragma once
// Helpers for writing 2D profiles.
#include "Geometry.h"

#include <cmath>
#include <vector>

namespace mediagen {

// Appends the arc points from angle `fromDeg` to `toDeg` (degrees,
// counter-clockwise from +x) in `steps` equal steps, both ends included.
inline void appendArc(std::vector<Vec2>& out, Vec2 centre, double radius, double fromDeg, double toDeg, int steps) {
    for (int i = 0; i <= steps; ++i) {
        double a = (fromDeg + (toDeg - fromDeg) * i / steps) * kPi / 180;
        out.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
    }
}

// Angle in degrees of the point of the circle (centre, radius) at height y,
// on the side of +x (right) or -x (left).
inline double arcAngleAtY(Vec2 centre, double radius, double y, bool right) {
    double a = std::asin((y - centre.y) / radius) * 180 / kPi;
    return right ? a : 180 - a;
}

// Angle in degrees of the upper point of the circle at abscissa x.
inline double arcAngleAtX(Vec2 centre, double radius, double x) {
    return std::acos((x - centre.x) / radius) * 180 / kPi;
}

// Point of segment a-b at height y (a.y != b.y).
inline Vec2 atHeight(Vec2 a, Vec2 b, double y) { return lerp2(a, b, (y - a.y) / (b.y - a.y)); }

}  // namespace mediagen
