#pragma once
// Helpers for writing 2D profiles.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Geometry.h"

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

namespace mediagen {

// Side profile (z, y) of a railing: a rail from zStart to zEnd between
// railBottom and railTop with posts of half width postHalf hanging down to
// postBottom at postZ (first and last flush with the rail ends). One closed
// outline, so the railing is one solid rather than a shell per post.
inline std::vector<Vec2> railingProfile(double zStart, double zEnd, double railBottom, double railTop,
                                        double postBottom, const std::vector<double>& postZ, double postHalf) {
    std::vector<Vec2> p;
    p.push_back({zEnd, railTop});
    p.push_back({zStart, railTop});
    for (size_t i = 0; i < postZ.size(); ++i) {
        double lo = i == 0 ? zStart : postZ[i] - postHalf;
        double hi = i + 1 == postZ.size() ? zEnd : postZ[i] + postHalf;
        if (i != 0) p.push_back({lo, railBottom});
        p.push_back({lo, postBottom});
        p.push_back({hi, postBottom});
        if (i + 1 != postZ.size()) p.push_back({hi, railBottom});
    }
    return p;
}

// Plan outline (x, z) of a rectangular body with ribs standing `rib` proud
// of its sides (ribs at sideZ) and of its ends (ribs at endX), ribs 2 * half
// wide.
inline std::vector<Vec2> ribbedPlan(double halfX, double halfZ, double rib, double half,
                                    const std::vector<double>& sideZ, const std::vector<double>& endX) {
    std::vector<Vec2> p;
    // Walk round: +x side towards +z, +z end towards -x, -x side towards -z,
    // -z end towards +x.
    auto side = [&](double sx) {
        std::vector<double> zs = sideZ;
        if (sx < 0) std::reverse(zs.begin(), zs.end());
        for (double z : zs) {
            double a = z - sx * half, b = z + sx * half;
            p.push_back({sx * halfX, a});
            p.push_back({sx * (halfX + rib), a});
            p.push_back({sx * (halfX + rib), b});
            p.push_back({sx * halfX, b});
        }
    };
    auto end = [&](double sz) {
        std::vector<double> xs = endX;
        if (sz > 0) std::reverse(xs.begin(), xs.end());
        for (double x : xs) {
            double a = x + sz * half, b = x - sz * half;
            p.push_back({a, sz * halfZ});
            p.push_back({a, sz * (halfZ + rib)});
            p.push_back({b, sz * (halfZ + rib)});
            p.push_back({b, sz * halfZ});
        }
    };
    p.push_back({halfX, -halfZ});
    side(1);
    p.push_back({halfX, halfZ});
    end(1);
    p.push_back({-halfX, halfZ});
    side(-1);
    p.push_back({-halfX, -halfZ});
    end(-1);
    return p;
}

}  // namespace mediagen
