#pragma once
// Closed solid primitives appended to a Model. Every primitive is a closed,
// consistently outward-wound shell. Flat faces get vertices of their own, so
// smooth-normal drawing keeps the edges crisp; surfaces of revolution share
// their vertices around the axis, so they are drawn round.
#include <array>
#include <functional>
#include <vector>

#include "Model.h"

namespace mediagen {

// Texture coordinates of a face corner from its local (untransformed)
// position and the face's local outward normal.
using UvFn = std::function<Vec2(Vec3 local, Vec3 normal)>;

// Planar box mapping in `unitsPerRepeat` units; u runs along the longer of
// the face's two box sides (wood grain along a beam).
UvFn boxUv(Vec3 lo, Vec3 hi, double unitsPerRepeat);

// One convex planar polygon with vertices of its own, fanned into triangles.
void addConvexFace(Model& model, int material, const std::vector<Vec3>& local, Vec3 localOutward, const Xform& xf,
                   const UvFn& uv = nullptr);

// Axis-aligned box [lo, hi] in the local frame.
void addBox(Model& model, int material, Vec3 lo, Vec3 hi, const Xform& xf = {}, const UvFn& uv = nullptr);

// Box whose faces have different materials, in the order -x, +x, -y, +y, -z, +z.
void addBox(Model& model, const std::array<int, 6>& faceMaterials, Vec3 lo, Vec3 hi, const Xform& xf = {},
            const UvFn& uv = nullptr);

// Convex six-faced solid; corner i has x high when (i & 1), y high when
// (i & 2) and z high when (i & 4), as in a box.
void addHexahedron(Model& model, int material, const std::array<Vec3, 8>& corners, const Xform& xf = {},
                   const UvFn& uv = nullptr);

// A plate lying on the quad q0..q3 (a face of another solid, corners in
// order around it): inset from the quad's edges by marginU (along q0->q1)
// and marginV (along q0->q3), standing `outset` out of the face towards
// `outward` and sunk `inset` into it. Used for windows, lights and grilles.
void addPanel(Model& model, int material, const std::array<Vec3, 4>& quad, Vec3 outward, double marginU, double marginV,
              double outset, double inset, const Xform& xf = {});

// z as a linear function of y, for tapered extrusions.
struct LinearOfY {
    double at0 = 0;   // value at y = 0
    double perY = 0;  // change per unit of y
    double at(double y) const { return at0 + perY * y; }
};

// A simple polygon (any winding, no three consecutive points collinear) in
// the local (x, y) plane, extruded along z from zLo(y) to zHi(y).
void addProfileSolid(Model& model, int capMaterial, int sideMaterial, const std::vector<Vec2>& profile, LinearOfY zLo,
                     LinearOfY zHi, const Xform& xf = {}, const UvFn& uv = nullptr);

// The usual case of a vehicle side profile: the polygon is given in the
// (z, y) plane (z forward) and spans x from xLo(y) to xHi(y).
void addSideProfileSolid(Model& model, int capMaterial, int sideMaterial, const std::vector<Vec2>& profileZY,
                         LinearOfY xLo, LinearOfY xHi, const Xform& xf = {}, const UvFn& uv = nullptr);

// A body seen from above: the polygon is given in the (x, z) plane and is
// extruded from y0 to y1.
void addPlanProfileSolid(Model& model, int capMaterial, int sideMaterial, const std::vector<Vec2>& profileXZ, double y0,
                         double y1, const Xform& xf = {});

// A point of a lathe profile: axial position a (along local x) and radius r.
struct LathePoint {
    double a = 0, r = 0;
    bool sharp = true;  // false: the two segments meeting here are shaded as one surface
    int material = -1;  // material of the segment from this point to the next; -1 = the lathe's
    double v = 0;       // texture v of this point for LatheUv::Around
};

struct LatheUv {
    enum Mode { None, Around, Planar } mode = None;
    double uRepeats = 1;            // Around: u runs 0..uRepeats once round the axis
    Vec2 planarCenter{0.5, 0.5};    // Planar: texture point of the axis
    Vec2 planarHalfSize{0.5, 0.5};  // Planar: texture half size covered by planarRadius
    double planarRadius = 1;
};

// Surface of revolution about the local x axis: the closed profile loop is
// swept round in `sides` steps. Points with r = 0 become single apex
// vertices (no degenerate triangles); segments lying on the axis are skipped.
void addLathe(Model& model, int material, const std::vector<LathePoint>& loop, int sides, const Xform& xf = {},
              const LatheUv& uv = {});

// Closed cylinder about the local x axis from a0 to a1.
void addCylinder(Model& model, int material, double a0, double a1, double radius, int sides, const Xform& xf = {});

}  // namespace mediagen
