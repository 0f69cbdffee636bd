#include "render/ShadowMapFit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// What a map costs beyond its texels, in texels: its clear's set-up, a pass
// over its casters and a texture switch in the lit pass. Joining a caster to
// a map is worth it while the joined map costs no more than the two apart.
const double mapTexelCost = 256.0 * 256.0;
// A shadow on the floor stretches by up to 1 / cos of the light's angle to
// the vertical; near grazing light that is capped (the texels then needed
// would fill no map anyway).
const btScalar minLightCos = btScalar(0.1);
// The depth range is padded by this share of its length, and by this share
// of its distance from the origin, so that casters at its ends survive
// float rounding.
const double depthMargin = 1e-3, depthRounding = 1e-5;
// Texels finer than this (per world unit) are below float precision in a
// light-space coordinate anyway, and would make the matrices overflow.
const double maxNeed = 1e7;

bool isFinite(const btVector3& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

bool isEmpty(const btVector3& lo, const btVector3& hi) { return lo.x() > hi.x() || lo.y() > hi.y() || lo.z() > hi.z(); }

struct Range {
    double lo, hi;
    double length() const { return hi - lo; }
    Range with(const Range& r) const { return {std::min(lo, r.lo), std::max(hi, r.hi)}; }
};

// The range of a box's 8 corners along an axis.
Range along(const btVector3& lo, const btVector3& hi, const btVector3& axis) {
    Range r{0, 0};
    for (int i = 0; i < 3; ++i) {
        const double a = double(axis[i]) * lo[i], b = double(axis[i]) * hi[i];
        r.lo += std::min(a, b);
        r.hi += std::max(a, b);
    }
    return r;
}

struct Caster {
    int index;
    Range x, y, z;  // light space
    double need;    // texels per world unit seen face on; the axes' stretches come on top
};

struct Group {
    Range x, y, z;
    double needX, needY;  // of its finest caster
    std::vector<int> casters;
};

// Texels across an extent, a texel of margin included; maxSize + 1 when more
// than maxSize (or not a number), before any conversion to int can overflow.
long texelsAcross(double extent, double need, int maxSize) {
    const double n = std::ceil(extent * need);
    if (!(n + 1 <= maxSize)) return long(maxSize) + 1;
    return std::max(1L, long(n)) + 1;
}

}  // namespace

void ShadowMapFit::begin(const btVector3& light, const ShadowMapView& view, int maxSize, int maxMaps,
                         btScalar texelsPerPixel) {
    this->light = light;
    this->view = view;
    this->maxSize = maxSize;
    this->maxMaps = maxMaps;
    this->texelsPerPixel = texelsPerPixel;
    maps.clear();
    assigned.clear();
    casterMin.clear();
    casterMax.clear();
    shadowMin.clear();
    shadowMax.clear();

    const btScalar length = light.length();
    axisZ = length > 0 && std::isfinite(length) ? light / length : btVector3(0, 0, 0);
    // axisX level (world up across the light), so that only axisY stretches
    // on the floor; a vertical light takes the world x axis instead.
    axisX = btVector3(0, 1, 0).cross(axisZ);
    if (axisX.length2() < btScalar(1e-6)) axisX = btVector3(1, 0, 0).cross(axisZ);
    if (axisX.length2() > 0) axisX.normalize();
    axisY = axisZ.cross(axisX);
}

int ShadowMapFit::addCaster(const btVector3& boxMin, const btVector3& boxMax, const btVector3& shadowMin,
                            const btVector3& shadowMax) {
    casterMin.push_back(boxMin);
    casterMax.push_back(boxMax);
    this->shadowMin.push_back(shadowMin);
    this->shadowMax.push_back(shadowMax);
    assigned.push_back(-1);
    return casterMin.size() - 1;
}

btScalar ShadowMapFit::pixelsPerUnit(const btVector3& boxMin, const btVector3& boxMax) const {
    if (view.viewportHeight <= 0) return 0;
    if (view.ortho) return view.orthoHeight > 0 ? view.viewportHeight / view.orthoHeight : -1;
    if (!(view.fieldOfView > 0 && view.fieldOfView < 180) || !isFinite(view.eye)) return -1;
    btVector3 nearest = view.eye;
    nearest.setMax(boxMin);
    nearest.setMin(boxMax);
    btScalar d = nearest.distance(view.eye);
    if (view.nearPlane > d) d = view.nearPlane;
    return view.viewportHeight / (2 * std::tan(view.fieldOfView * SIMD_PI / 360) * d);
}

// A light-space step s along a unit axis a across the light moves its shadow
// on a level floor by s * (a - axisZ * a.y / axisZ.y), of length
// s * sqrt(1 + (a.y / axisZ.y)^2) since a is across axisZ: the exact stretch
// for a level receiver (1 for the level axisX, 1 / |axisZ.y| for axisY).
btScalar ShadowMapFit::floorStretch(const btVector3& axis) const {
    const btScalar c = std::max(std::fabs(axisZ.y()), minLightCos);
    const btScalar t = axis.y() / c;
    return std::sqrt(1 + t * t);
}

bool ShadowMapFit::fail() {
    maps.clear();
    for (int i = 0; i < assigned.size(); ++i) assigned[i] = -1;
    return false;
}

bool ShadowMapFit::finish() {
    maps.clear();
    for (int i = 0; i < assigned.size(); ++i) assigned[i] = -1;

    std::vector<Caster> casters;
    for (int i = 0; i < casterMin.size(); ++i) {
        if (!isFinite(casterMin[i]) || !isFinite(casterMax[i]) || !isFinite(shadowMin[i]) || !isFinite(shadowMax[i]))
            return fail();
        if (isEmpty(casterMin[i], casterMax[i]) || isEmpty(shadowMin[i], shadowMax[i])) continue;
        const btScalar pixels = pixelsPerUnit(shadowMin[i], shadowMax[i]);
        if (pixels == 0) continue;
        const double need = double(texelsPerPixel) * pixels;
        if (!(need > 0 && need <= maxNeed)) return fail();
        casters.push_back({i, along(casterMin[i], casterMax[i], axisX), along(casterMin[i], casterMax[i], axisY),
                           along(casterMin[i], casterMax[i], axisZ), need});
    }
    if (casters.empty()) return true;
    if (axisZ.length2() == 0 || maxMaps < 1) return fail();

    // Finest first; the number breaks ties so that the same casters give the same maps.
    std::sort(casters.begin(), casters.end(),
              [](const Caster& a, const Caster& b) { return a.need != b.need ? a.need > b.need : a.index < b.index; });
    const double stretchX = floorStretch(axisX), stretchY = floorStretch(axisY);
    auto texels = [&](const Range& x, const Range& y, double needX, double needY, long& w, long& h) {
        w = texelsAcross(x.length(), needX, maxSize);
        h = texelsAcross(y.length(), needY, maxSize);
        return w <= maxSize && h <= maxSize;
    };

    // Casters in order join the map whose texels grow least for them, if it
    // still fits and that costs no more than a map of their own; so a caster
    // inside a finer map's outline joins it, at no cost. When that gives too
    // many maps, maps are made dearer until every caster that fits is joined.
    std::vector<Group> groups;
    for (double mapCost = mapTexelCost;; mapCost *= 4) {
        const bool last = mapCost > 2.0 * maxSize * maxSize;
        groups.clear();
        for (const Caster& c : casters) {
            long cw, ch;
            texels(c.x, c.y, c.need * stretchX, c.need * stretchY, cw, ch);
            double cheapest = last ? std::numeric_limits<double>::infinity() : double(cw) * ch + mapCost;
            Group* home = nullptr;
            for (Group& g : groups) {
                long w, h, gw, gh;
                if (!texels(g.x.with(c.x), g.y.with(c.y), g.needX, g.needY, w, h)) continue;
                texels(g.x, g.y, g.needX, g.needY, gw, gh);
                // Ties go to the finest map.
                const double growth = double(w) * h - double(gw) * gh;
                if (growth < cheapest || (!home && growth == cheapest)) {
                    cheapest = growth;
                    home = &g;
                }
            }
            if (home) {
                home->x = home->x.with(c.x);
                home->y = home->y.with(c.y);
                home->z = home->z.with(c.z);
                home->casters.push_back(c.index);
                continue;
            }
            Group g{c.x, c.y, c.z, c.need * stretchX, c.need * stretchY, {c.index}};
            long w, h;
            if (!texels(g.x, g.y, g.needX, g.needY, w, h)) return fail();
            groups.push_back(g);
        }
        if (int(groups.size()) <= maxMaps) break;
        if (last) return fail();
    }

    for (int k = 0; k < int(groups.size()); ++k) {
        const Group& g = groups[k];
        ShadowMapCascade m;
        long w, h;
        texels(g.x, g.y, g.needX, g.needY, w, h);
        m.width = int(w);
        m.height = int(h);
        // The map is a whole number of texels of 1 / need about the outline's
        // centre, so its edges and texel centres lie where the matrix says.
        const double sizeX = w / g.needX, sizeY = h / g.needY;
        const double x0 = 0.5 * (g.x.lo + g.x.hi - sizeX), y0 = 0.5 * (g.y.lo + g.y.hi - sizeY);
        // Depth spans the casters only: a receiver beyond it gets z > 1,
        // which fixed-point depth clamps to 1, so it compares as behind any
        // caster (shadowed under one, lit where the map is clear at 1); one
        // nearer than the range compares as lit, as nothing lies before it.
        const double pad =
            depthMargin * g.z.length() + depthRounding * std::max(std::fabs(g.z.lo), std::fabs(g.z.hi)) + depthRounding;
        const double z0 = g.z.lo - pad, sizeZ = g.z.length() + 2 * pad;
        const btVector3* axes[3] = {&axisX, &axisY, &axisZ};
        const double scale[3] = {2 / sizeX, 2 / sizeY, 2 / sizeZ};
        const double origin[3] = {x0, y0, z0};
        // Both matrices from the same doubles: textureMatrix = bias(0.5) *
        // lightMatrix without a second rounding.
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                const double clip = scale[row] * (*axes[row])[col];
                m.lightMatrix[col * 4 + row] = float(clip);
                m.textureMatrix[col * 4 + row] = float(0.5 * clip);
            }
            const double clip = -scale[row] * origin[row] - 1;
            m.lightMatrix[12 + row] = float(clip);
            m.textureMatrix[12 + row] = float(0.5 * clip + 0.5);
            m.lightMatrix[row * 4 + 3] = m.textureMatrix[row * 4 + 3] = 0;
        }
        m.lightMatrix[15] = m.textureMatrix[15] = 1;
        m.texelSize = btScalar(std::max(1 / g.needX, 1 / g.needY));
        maps.push_back(m);
        for (int i : g.casters) assigned[i] = k;
    }
    return true;
}
