#include "render/ShadowMapFit.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The eight corners of a box.
void corners(const btVector3& lo, const btVector3& hi, btVector3 out[8]) {
    for (int i = 0; i < 8; ++i)
        out[i].setValue(i & 1 ? hi.x() : lo.x(), i & 2 ? hi.y() : lo.y(), i & 4 ? hi.z() : lo.z());
}

btScalar distanceToBox(const btVector3& p, const btVector3& lo, const btVector3& hi) {
    btVector3 d(0, 0, 0);
    for (int a = 0; a < 3; ++a) d[a] = p[a] < lo[a] ? lo[a] - p[a] : p[a] > hi[a] ? p[a] - hi[a] : 0;
    return d.length();
}

}  // namespace

void ShadowMapFit::begin(const btVector3& lightDirection, const ShadowMapView& eyeView, int size, int mapsAtMost,
                         btScalar texels) {
    maps.resize(0);
    assigned.resize(0);
    casterMin.resize(0);
    casterMax.resize(0);
    shadowMin.resize(0);
    shadowMax.resize(0);
    view = eyeView;
    maxSize = size;
    maxMaps = mapsAtMost;
    texelsPerPixel = texels > 0 ? texels : 1;
    light = lightDirection;
    const btScalar length = light.length();
    axisZ = length > SIMD_EPSILON ? light / length : btVector3(0, -1, 0);
    // Any axes across the light; y as near the world's up as the light allows.
    const btVector3 up = std::fabs(axisZ.y()) < btScalar(0.9) ? btVector3(0, 1, 0) : btVector3(1, 0, 0);
    axisX = up.cross(axisZ).normalized();
    axisY = axisZ.cross(axisX);
}

int ShadowMapFit::addCaster(const btVector3& boxMin, const btVector3& boxMax, const btVector3& fromMin,
                            const btVector3& fromMax) {
    casterMin.push_back(boxMin);
    casterMax.push_back(boxMax);
    shadowMin.push_back(fromMin);
    shadowMax.push_back(fromMax);
    return casterMin.size() - 1;
}

bool ShadowMapFit::finish() {
    maps.resize(0);
    assigned.resize(0);
    const int count = casterMin.size();
    if (maxSize <= 0 || maxMaps <= 0 || view.viewportHeight <= 0) return false;
    assigned.resize(count, -1);
    if (count == 0) return true;
    // The world size of a window pixel where each caster's shadow is nearest the eye.
    const btScalar tangent = btScalar(std::tan(view.fieldOfView * SIMD_PI / 360));
    std::vector<btScalar> need(static_cast<size_t>(count));
    std::vector<btVector3> lo(static_cast<size_t>(count)), hi(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        btScalar pixel;
        if (view.ortho) {
            pixel = view.orthoHeight / btScalar(view.viewportHeight);
        } else {
            const btScalar d = btMax(view.nearPlane, distanceToBox(view.eye, shadowMin[i], shadowMax[i]));
            pixel = 2 * d * tangent / btScalar(view.viewportHeight);
        }
        need[size_t(i)] = pixel / texelsPerPixel;
        btVector3 c[8];
        corners(casterMin[i], casterMax[i], c);
        lo[size_t(i)].setValue(SIMD_INFINITY, SIMD_INFINITY, SIMD_INFINITY);
        hi[size_t(i)] = -lo[size_t(i)];
        for (const btVector3& p : c) {
            const btVector3 q(axisX.dot(p), axisY.dot(p), axisZ.dot(p));
            lo[size_t(i)].setMin(q);
            hi[size_t(i)].setMax(q);
        }
    }
    // Finest need first: each map takes the next casters while their joint
    // outline fits its size at the texel of its finest.
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) order[size_t(i)] = i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return need[size_t(a)] < need[size_t(b)]; });
    struct Open {
        btVector3 lo, hi;
        btScalar texel;
    };
    std::vector<Open> open;
    for (int i : order) {
        bool placed = false;
        for (size_t k = 0; k < open.size() && !placed; ++k) {
            btVector3 l = open[k].lo, h = open[k].hi;
            l.setMin(lo[size_t(i)]);
            h.setMax(hi[size_t(i)]);
            if ((h.x() - l.x()) / open[k].texel + 2 <= maxSize && (h.y() - l.y()) / open[k].texel + 2 <= maxSize) {
                open[k].lo = l;
                open[k].hi = h;
                assigned[i] = int(k);
                placed = true;
            }
        }
        if (placed) continue;
        if (int(open.size()) == maxMaps) {
            assigned.resize(0);
            return false;
        }
        const btVector3 extent = hi[size_t(i)] - lo[size_t(i)];
        btScalar texel = need[size_t(i)];
        // A caster larger than a map at its need cannot be sampled finely enough.
        if (extent.x() / texel + 2 > maxSize || extent.y() / texel + 2 > maxSize) {
            assigned.resize(0);
            return false;
        }
        assigned[i] = int(open.size());
        open.push_back({lo[size_t(i)], hi[size_t(i)], texel});
    }
    for (const Open& o : open) {
        ShadowMapCascade map;
        const btScalar texel = o.texel;
        map.texelSize = texel;
        map.width = std::min(maxSize, int(std::ceil((o.hi.x() - o.lo.x()) / texel)) + 2);
        map.height = std::min(maxSize, int(std::ceil((o.hi.y() - o.lo.y()) / texel)) + 2);
        // A texel's border around the outline; the depth range a little
        // deeper than the casters', so that the farthest stays below 1.
        const btScalar x0 = o.lo.x() - texel, y0 = o.lo.y() - texel;
        const btScalar ex = map.width * texel, ey = map.height * texel;
        const btScalar depth = o.hi.z() - o.lo.z();
        const btScalar z0 = o.lo.z() - btScalar(0.01) * depth - btScalar(0.01);
        const btScalar ez = btScalar(1.02) * depth + btScalar(0.02);
        const btVector3 rows[3] = {axisX * (2 / ex), axisY * (2 / ey), axisZ * (2 / ez)};
        const btScalar offsets[3] = {-2 * x0 / ex - 1, -2 * y0 / ey - 1, -2 * z0 / ez - 1};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                map.lightMatrix[c * 4 + r] = float(rows[r][c]);
                map.textureMatrix[c * 4 + r] = float(rows[r][c] / 2);
            }
            map.lightMatrix[12 + r] = float(offsets[r]);
            map.textureMatrix[12 + r] = float(offsets[r] / 2 + btScalar(0.5));
        }
        for (int c = 0; c < 3; ++c) map.lightMatrix[c * 4 + 3] = map.textureMatrix[c * 4 + 3] = 0;
        map.lightMatrix[15] = map.textureMatrix[15] = 1;
        maps.push_back(map);
    }
    return true;
}
