/*
 * Turns boxes, panels, extrusions and lathe profiles into triangles of a Model. Flat solids funnel
 * through addConvexFace, apart from extrusion caps, which are ear-clipped because their outline
 * may be concave; lathes build rings of shared vertices instead. Shapes are described in a local
 * frame, and the Xform is applied as positions are added. Corner order is not tracked carefully
 * here: each triangle is passed with an outward direction, and Model::addTriangle settles its
 * winding from that, so a wrong outward vector turns a face inside out.
 */
#include "Shapes.h"

#include <cmath>
#include <stdexcept>

namespace mediagen {
namespace {

// A zero vector comes back unchanged instead of being divided by zero.
Vec3 normalized(Vec3 v) {
    double len = length(v);
    return len > 0 ? v * (1.0 / len) : v;
}

// Shoelace sum: positive for a counter-clockwise polygon, negative for a clockwise one.
double signedArea(const std::vector<Vec2>& poly) {
    double a = 0;
    for (size_t i = 0; i < poly.size(); ++i) a += cross2(poly[i], poly[(i + 1) % poly.size()]);
    return a / 2;
}

// Expects a, b, c counter-clockwise. Points on an edge or at a corner count as outside, which is
// why triangulate also asks onSegment about the cutting edge.
bool insideTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
    return cross2(b - a, p - a) > 1e-12 && cross2(c - b, p - b) > 1e-12 && cross2(a - c, p - c) > 1e-12;
}

// True when p lies on the open segment a-c: cutting an ear along a-c would
// then leave a T-junction at p.
bool onSegment(Vec2 p, Vec2 a, Vec2 c) {
    Vec2 d = c - a, e = p - a;
    double len2 = d.x * d.x + d.y * d.y;
    // t is the position of p's projection along a-c, 0 at a and 1 at c. The bounds leave out both
    // ends, so a point coinciding with a or c does not block the ear.
    double t = (e.x * d.x + e.y * d.y) / len2;
    return std::fabs(cross2(d, e)) < 1e-12 && t > 1e-9 && t < 1 - 1e-9;
}

// Ear clipping of a counter-clockwise simple polygon into index triples.
// Straight corners in the input would leave T-junctions with the side
// faces, so they are refused; ones that appear while clipping are passed by.
std::vector<std::array<int, 3>> triangulate(const std::vector<Vec2>& poly) {
    for (size_t i = 0; i < poly.size(); ++i) {
        Vec2 a = poly[(i + poly.size() - 1) % poly.size()], b = poly[i], c = poly[(i + 1) % poly.size()];
        if (std::fabs(cross2(b - a, c - b)) < 1e-12) throw std::logic_error("profile has collinear points");
    }
    // Holds the indices of the corners not yet clipped, still in counter-clockwise order.
    std::vector<int> left(poly.size());
    for (size_t i = 0; i < poly.size(); ++i) left[i] = static_cast<int>(i);
    std::vector<std::array<int, 3>> out;
    // Each round removes one corner, so n points give n - 2 triangles: a hexagon takes three
    // rounds plus the final triple.
    while (left.size() > 3) {
        bool clipped = false;
        for (size_t i = 0; i < left.size() && !clipped; ++i) {
            int ia = left[(i + left.size() - 1) % left.size()], ib = left[i], ic = left[(i + 1) % left.size()];
            Vec2 a = poly[ia], b = poly[ib], c = poly[ic];
            if (cross2(b - a, c - b) < 1e-12) continue;  // reflex or straight corner
            bool empty = true;
            for (int j : left) {
                if (j != ia && j != ib && j != ic && (insideTriangle(poly[j], a, b, c) || onSegment(poly[j], a, c))) {
                    empty = false;
                    break;
                }
            }
            if (!empty) continue;
            out.push_back({ia, ib, ic});
            left.erase(left.begin() + static_cast<long>(i));
            clipped = true;
        }
        // Without this exit a round that finds no ear would repeat forever.
        if (!clipped) throw std::logic_error("profile is not a simple polygon");
    }
    out.push_back({left[0], left[1], left[2]});
    return out;
}

// Adds a fresh position on each call, so faces never share vertices through this helper. The uv
// function sees the untransformed point and normal, which keeps the texture fixed to the part
// wherever xf places it; without one, the texture index stays -1.
Corner corner(Model& model, const Xform& xf, Vec3 local, Vec3 localNormal, const UvFn& uv) {
    Corner c;
    c.v = model.addPosition(xf.point(local));
    if (uv) {
        Vec2 t = uv(local, localNormal);
        c.t = model.addTexcoord(t);
    }
    return c;
}

}  // namespace

UvFn boxUv(Vec3 lo, Vec3 hi, double unitsPerRepeat) {
    Vec3 size = hi - lo;
    // Captures by value, so the returned function may outlive the arguments of boxUv.
    return [lo, size, unitsPerRepeat](Vec3 p, Vec3 n) {
        Vec3 d = p - lo;
        double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
        // The two in-plane axes of the face, each as (offset, side length).
        double u0, su, v0, sv;
        // The largest normal component picks the projection axis, so slanted faces are mapped as
        // the nearest box side; ties go to x, then y.
        if (ax >= ay && ax >= az) {
            u0 = d.z, su = size.z, v0 = d.y, sv = size.y;
        } else if (ay >= az) {
            u0 = d.x, su = size.x, v0 = d.z, sv = size.z;
        } else {
            u0 = d.x, su = size.x, v0 = d.y, sv = size.y;
        }
        // Puts u along the longer side. On a +y face measuring 1 in x and 4 in z, u follows z, and
        // with unitsPerRepeat 2 it runs from 0 to 2.
        if (sv > su) std::swap(u0, v0);
        return Vec2{u0 / unitsPerRepeat, v0 / unitsPerRepeat};
    };
}

void addConvexFace(Model& model, int material, const std::vector<Vec3>& local, Vec3 localOutward, const Xform& xf,
                   const UvFn& uv) {
    std::vector<Corner> corners;
    corners.reserve(local.size());
    for (Vec3 p : local) corners.push_back(corner(model, xf, p, localOutward, uv));
    Vec3 outward = xf.direction(localOutward);
    // Fan from corner 0: a quad gives (0, 1, 2) and (0, 2, 3). This covers the face correctly only
    // if the polygon is convex.
    for (size_t i = 1; i + 1 < corners.size(); ++i)
        model.addTriangle(material, corners[0], corners[i], corners[i + 1], outward);
}

void addBox(Model& model, int material, Vec3 lo, Vec3 hi, const Xform& xf, const UvFn& uv) {
    addBox(model, {material, material, material, material, material, material}, lo, hi, xf, uv);
}

void addBox(Model& model, const std::array<int, 6>& faceMaterials, Vec3 lo, Vec3 hi, const Xform& xf, const UvFn& uv) {
    // Written as a negated "less than" so that NaN coordinates are refused along with flat or
    // inverted boxes.
    if (!(lo.x < hi.x && lo.y < hi.y && lo.z < hi.z)) throw std::logic_error("empty box");
    std::array<Vec3, 8> c;
    // The bits of i choose high or low per axis: corner 5 (binary 101) is high x, low y, high z.
    for (int i = 0; i < 8; ++i) c[i] = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    // Each row walks round its face's edge, as the fan in addConvexFace needs; whether the walk is
    // clockwise does not matter. Rows match the order of the normals below and of faceMaterials.
    const int faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    const Vec3 normals[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    for (int f = 0; f < 6; ++f) {
        addConvexFace(model, faceMaterials[f], {c[faces[f][0]], c[faces[f][1]], c[faces[f][2]], c[faces[f][3]]},
                      normals[f], xf, uv);
    }
}

void addHexahedron(Model& model, int material, const std::array<Vec3, 8>& c, const Xform& xf, const UvFn& uv) {
    Vec3 centre;
    // Averages the eight corners. For a convex solid this point lies inside, which lets the loop
    // below tell outward from inward.
    for (Vec3 p : c) centre = centre + p * 0.125;
    const int faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    for (const auto& f : faces) {
        std::vector<Vec3> quad = {c[f[0]], c[f[1]], c[f[2]], c[f[3]]};
        Vec3 faceCentre = (quad[0] + quad[1] + quad[2] + quad[3]) * 0.25;
        // The cross product of the diagonals is perpendicular to a flat quad and still usable if
        // two neighbouring corners coincide. Its sign depends on the corner order, so it is
        // flipped to point away from the centre.
        Vec3 n = cross(quad[2] - quad[0], quad[3] - quad[1]);
        if (dot(n, faceCentre - centre) < 0) n = -n;
        addConvexFace(model, material, quad, normalized(n), xf, uv);
    }
}

void addPanel(Model& model, int material, const std::array<Vec3, 4>& q, Vec3 outward, double marginU, double marginV,
              double outset, double inset, const Xform& xf) {
    // The direction comes from the quad itself; the caller's outward vector only selects the sign
    // and may be approximate.
    Vec3 n = normalized(cross(q[1] - q[0], q[3] - q[0]));
    if (dot(n, outward) < 0) n = -n;
    // Turns margins into fractions of the two edges meeting at q0: a margin of 0.1 on an edge of
    // length 2 gives 0.05. On a quad with unequal opposite edges the far margin scales with its
    // edge.
    double fu = marginU / length(q[1] - q[0]);
    double fv = marginV / length(q[3] - q[0]);
    auto at = [&](double s, double t) { return lerp(lerp(q[0], q[1], s), lerp(q[3], q[2], s), t); };
    std::array<Vec3, 4> inner = {at(fu, fv), at(1 - fu, fv), at(1 - fu, 1 - fv), at(fu, 1 - fv)};
    // Hexahedron corner order: bit 0 along q0->q1, bit 1 along q0->q3, bit 2 out of the face.
    std::array<Vec3, 8> c;
    // Converts the walk round the quad to bit order: q2 is high along both edges and becomes
    // corner 3, while q3 becomes corner 2.
    const int around[4] = {0, 1, 3, 2};
    for (int i = 0; i < 4; ++i) {
        c[around[i]] = inner[i] - n * inset;
        c[around[i] + 4] = inner[i] + n * outset;
    }
    addHexahedron(model, material, c, xf);
}

void addProfileSolid(Model& model, int capMaterial, int sideMaterial, const std::vector<Vec2>& profile, LinearOfY zLo,
                     LinearOfY zHi, const Xform& xf, const UvFn& uv) {
    std::vector<Vec2> poly = profile;
    if (poly.size() < 3) throw std::logic_error("profile needs three points");
    // Both triangulate and the side normals below rely on a counter-clockwise outline, so a
    // clockwise one is reversed first.
    if (signedArea(poly) < 0) poly.assign(profile.rbegin(), profile.rend());
    const auto tris = triangulate(poly);
    // Caps: planes z = at0 + perY * y.
    for (int capIndex = 0; capIndex < 2; ++capIndex) {
        const LinearOfY& zf = capIndex ? zHi : zLo;
        // Normals of the sloping planes. With perY 0.5 the upper cap climbs along (0, 1, 0.5), and
        // (0, -0.5, 1) is perpendicular to it. zLo has to stay below zHi over the profile, or both
        // caps would face inwards.
        Vec3 outward = capIndex ? Vec3{0, -zHi.perY, 1} : Vec3{0, zLo.perY, -1};
        outward = normalized(outward);
        std::vector<Corner> corners;
        for (Vec2 p : poly) corners.push_back(corner(model, xf, {p.x, p.y, zf.at(p.y)}, outward, uv));
        for (const auto& t : tris) {
            model.addTriangle(capMaterial, corners[t[0]], corners[t[1]], corners[t[2]], xf.direction(outward));
        }
    }
    for (size_t i = 0; i < poly.size(); ++i) {
        Vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
        Vec2 d = b - a;
        // The right-hand side of a counter-clockwise edge is outside: an edge running towards +x
        // gets the normal (0, -1, 0).
        Vec3 outward = normalized(Vec3{d.y, -d.x, 0});
        addConvexFace(
            model, sideMaterial,
            {{a.x, a.y, zLo.at(a.y)}, {b.x, b.y, zLo.at(b.y)}, {b.x, b.y, zHi.at(b.y)}, {a.x, a.y, zHi.at(a.y)}},
            outward, xf, uv);
    }
}

void addSideProfileSolid(Model& model, int capMaterial, int sideMaterial, const std::vector<Vec2>& profileZY,
                         LinearOfY xLo, LinearOfY xHi, const Xform& xf, const UvFn& uv) {
    // Local (x, y, z) of the extrusion maps to (z, y, -x) of the model.
    const Xform side{axes::profileSide(), {}};
    // Applies the side rotation first and then xf; the rotation has no offset, so xf's origin
    // carries over unchanged.
    const Xform combined{xf.basis * side.basis, xf.origin};
    UvFn sideUv;
    if (uv) {
        // addProfileSolid calls uv with extrusion coordinates, so the point and normal are turned
        // back into the caller's frame first.
        sideUv = [uv](Vec3 p, Vec3 n) { return uv(Vec3{-p.z, p.y, p.x}, Vec3{-n.z, n.y, n.x}); };
    }
    // Model x is minus the extrusion's z, so the limits are negated and trade places: x from -1 to
    // 2 becomes z from -2 to 1.
    addProfileSolid(model, capMaterial, sideMaterial, profileZY, LinearOfY{-xHi.at0, -xHi.perY},
                    LinearOfY{-xLo.at0, -xLo.perY}, combined, sideUv);
}

void addPlanProfileSolid(Model& model, int capMaterial, int sideMaterial, const std::vector<Vec2>& profileXZ, double y0,
                         double y1, const Xform& xf) {
    // Local (x, y, z) of the extrusion maps to (x, -z, y) of the model.
    const Mat3 plan = Mat3::fromColumns({1, 0, 0}, {0, 0, 1}, {0, -1, 0});
    // Model y is minus the extrusion's z, hence the same exchange of limits; y0 must be below y1.
    addProfileSolid(model, capMaterial, sideMaterial, profileXZ, LinearOfY{-y1, 0}, LinearOfY{-y0, 0},
                    Xform{xf.basis * plan, xf.origin});
}

void addLathe(Model& model, int material, const std::vector<LathePoint>& loop, int sides, const Xform& xf,
              const LatheUv& uv) {
    const int n = static_cast<int>(loop.size());
    if (n < 3 || sides < 3) throw std::logic_error("lathe needs a loop and three sides");
    // Twice the signed area of the loop in the (a, r) plane. Its sign gives the loop's direction,
    // so callers may list points either way round.
    double area = 0;
    for (int i = 0; i < n; ++i) {
        const LathePoint &p = loop[i], &q = loop[(i + 1) % n];
        area += p.a * q.r - q.a * p.r;
    }
    const double orient = area > 0 ? 1 : -1;
    std::vector<double> cosK(sides + 1), sinK(sides + 1);
    for (int k = 0; k <= sides; ++k) {
        // The modulo makes the last angle exactly 0, so the values at the seam equal the first
        // ones without rounding error.
        double angle = 2 * kPi * (k % sides) / sides;
        cosK[k] = std::cos(angle);
        sinK[k] = std::sin(angle);
    }
    auto local = [&](const LathePoint& p, int k) { return Vec3{p.a, p.r * cosK[k], p.r * sinK[k]}; };
    auto texcoord = [&](const LathePoint& p, int k) {
        // At the seam u is uRepeats for k = sides but 0 for k = 0. That is why a ring has an extra
        // entry with a texture coordinate of its own, although its position is shared.
        if (uv.mode == LatheUv::Around) return Vec2{uv.uRepeats * k / sides, p.v};
        Vec3 l = local(p, k);
        return Vec2{uv.planarCenter.x + uv.planarHalfSize.x * l.y / uv.planarRadius,
                    uv.planarCenter.y + uv.planarHalfSize.y * l.z / uv.planarRadius};
    };
    // A ring of vertices for a point: one vertex on the axis, else one per side.
    struct Ring {
        std::vector<Corner> c;  // sides + 1 entries, the last repeats the first position
    };
    auto makeRing = [&](const LathePoint& p) {
        Ring ring;
        const bool apex = p.r <= 0;
        // On the axis the points for all k coincide, so one position serves the ring while texture
        // coordinates still differ per k.
        int shared = apex ? model.addPosition(xf.point(local(p, 0))) : -1;
        for (int k = 0; k <= sides; ++k) {
            Corner c;
            if (apex) {
                c.v = shared;
            } else {
                c.v = k < sides ? model.addPosition(xf.point(local(p, k))) : ring.c[0].v;
            }
            if (uv.mode != LatheUv::None) c.t = model.addTexcoord(texcoord(p, k));
            ring.c.push_back(c);
        }
        return ring;
    };
    // Rings where segments start (out) and end (in); smooth points share one.
    std::vector<Ring> ringOut(n), ringIn(n);
    for (int i = 0; i < n; ++i) {
        ringOut[i] = makeRing(loop[i]);
        // A sharp point gets a second set of positions, so smoothed normals are not averaged
        // across the edge. A smooth point reuses the same indices, which joins the two segments.
        ringIn[i] = (loop[i].sharp || loop[i].r <= 0) ? makeRing(loop[i]) : ringOut[i];
    }
    for (int i = 0; i < n; ++i) {
        const LathePoint &p = loop[i], &q = loop[(i + 1) % n];
        if (p.r <= 0 && q.r <= 0) continue;
        // A segment takes its material from its starting point.
        const int mat = p.material >= 0 ? p.material : material;
        const Ring &ra = ringOut[i], &rb = ringIn[(i + 1) % n];
        const double da = q.a - p.a, dr = q.r - p.r;
        // Outward normal of the segment in the (a, r) half plane.
        const double na = orient * dr, nr = -orient * da;
        for (int k = 0; k < sides; ++k) {
            // Uses the middle of the facet, as its flat normal points there: with four sides,
            // facet 0 spans 0 to 90 degrees and faces 45.
            double mid = 2 * kPi * (k + 0.5) / sides;
            Vec3 outward = xf.direction(Vec3{na, nr * std::cos(mid), nr * std::sin(mid)});
            // Each facet is a quad split along ra[k] to rb[k + 1]. If one end lies on the axis,
            // one half has two equal corners and must be skipped here; otherwise addTriangle would
            // count it as dropped and writeMediaSet would reject the model.
            if (p.r > 0) model.addTriangle(mat, ra.c[k], ra.c[k + 1], rb.c[k + 1], outward);
            if (q.r > 0) model.addTriangle(mat, ra.c[k], rb.c[k + 1], rb.c[k], outward);
        }
    }
}

void addCylinder(Model& model, int material, double a0, double a1, double radius, int sides, const Xform& xf) {
    // The rectangle's closing segment runs along the axis and yields no triangles. The points are
    // sharp by default, which keeps the rims crisp, and a0 may be greater than a1.
    addLathe(model, material, {{a0, 0}, {a0, radius}, {a1, radius}, {a1, 0}}, sides, xf);
}

}  // namespace mediagen
