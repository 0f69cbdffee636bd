#include "app/ShadowReceivers.h"

#include <algorithm>
#include <cmath>

namespace {

// Window pixels of slack around a projected box: a pixel is covered by its
// centre, and the volume rectangles carry their own rounding slack.
const btScalar pixelSlack = 2;
// World slack around the boxes: hull points are computed from the shapes,
// and the depth test of a volume side close to a surface is off by a little.
const btScalar worldSlack = btScalar(0.5);

// Whether the segment from 0 to d meets the box [lo, hi] (slab test).
bool segmentMeetsBox(const btVector3& d, const btVector3& lo, const btVector3& hi) {
    btScalar enter = 0, leave = 1;
    for (int axis = 0; axis < 3; ++axis) {
        if (d[axis] == 0) {
            if (lo[axis] > 0 || hi[axis] < 0) return false;
            continue;
        }
        btScalar t0 = lo[axis] / d[axis], t1 = hi[axis] / d[axis];
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave) return false;
    }
    return true;
}

}  // namespace

bool ShadowReceivers::nearSweptBox(const btVector3& p, const btVector3& lo, const btVector3& hi,
                                   const btVector3& sweep, btScalar clearance) {
    // p - t sweep within the widened box: t sweep within p less it.
    const btVector3 c(clearance, clearance, clearance);
    return segmentMeetsBox(sweep, p - hi - c, p - lo + c);
}

void ShadowReceivers::begin(const float frameViewProjection[16], const int frameViewport[4], float frameNearPlane,
                            const btVector3& frameEye) {
    std::copy(frameViewProjection, frameViewProjection + 16, viewProjection);
    std::copy(frameViewport, frameViewport + 4, viewport);
    nearPlane = frameNearPlane;
    eye = frameEye;
    volumes.resize(0);
    casters.clear();
}

void ShadowReceivers::addVolume(const int rect[4], const btVector3& casterMin, const btVector3& casterMax,
                                const btVector3& sweep, bool bounded, const void* caster) {
    if (rect[2] <= 0 || rect[3] <= 0) return;
    if (caster) casters.insert(caster);
    Volume volume;
    std::copy(rect, rect + 4, volume.rect);
    volume.casterMin = casterMin;
    volume.casterMax = casterMax;
    volume.sweep = sweep;
    volume.bounded = bounded && std::isfinite(sweep.length2()) && casterMin.x() <= casterMax.x() &&
                     casterMin.y() <= casterMax.y() && casterMin.z() <= casterMax.z();
    // With the eye inside a volume (or the near plane cutting it) the count
    // is off the bias almost everywhere.
    if (volume.bounded && nearSweptBox(eye, casterMin, casterMax, sweep, worldSlack + 2 * nearPlane))
        volume.bounded = false;
    volumes.push_back(volume);
}

bool ShadowReceivers::projects(const btVector3& boxMin, const btVector3& boxMax, btScalar window[4]) const {
    if (!(nearPlane > 0)) return false;
    const float* m = viewProjection;
    window[0] = window[1] = btScalar(1e30f);
    window[2] = window[3] = btScalar(-1e30f);
    for (int i = 0; i < 8; ++i) {
        const btVector3 c(i & 1 ? boxMax.x() : boxMin.x(), i & 2 ? boxMax.y() : boxMin.y(),
                          i & 4 ? boxMax.z() : boxMin.z());
        btScalar clip[4];
        for (int row = 0; row < 4; ++row)
            clip[row] = m[row] * c.x() + m[4 + row] * c.y() + m[8 + row] * c.z() + m[12 + row];
        // A corner at or behind the near plane: what is drawn of the box is
        // clipped there and not bounded by the corners' projections.
        if (!std::isfinite(clip[0]) || !std::isfinite(clip[1]) || !(clip[3] > nearPlane)) return false;
        const btScalar x = viewport[0] + (clip[0] / clip[3] + 1) * btScalar(0.5) * viewport[2];
        const btScalar y = viewport[1] + (clip[1] / clip[3] + 1) * btScalar(0.5) * viewport[3];
        window[0] = std::min(window[0], x - pixelSlack);
        window[1] = std::min(window[1], y - pixelSlack);
        window[2] = std::max(window[2], x + pixelSlack);
        window[3] = std::max(window[3], y + pixelSlack);
    }
    return true;
}

bool ShadowReceivers::mayReceive(const btVector3& objectMin, const btVector3& objectMax) const {
    if (volumes.size() == 0) return false;
    if (!(objectMin.x() <= objectMax.x() && objectMin.y() <= objectMax.y() && objectMin.z() <= objectMax.z()))
        return true;
    const btVector3 slack(worldSlack, worldSlack, worldSlack);
    const btVector3 boxMin = objectMin - slack;
    const btVector3 boxMax = objectMax + slack;
    btScalar window[4];
    const bool projected = projects(boxMin, boxMax, window);
    for (int i = 0; i < volumes.size(); ++i) {
        const Volume& v = volumes[i];
        if (projected && !(window[2] >= v.rect[0] && window[0] <= v.rect[0] + v.rect[2] && window[3] >= v.rect[1] &&
                           window[1] <= v.rect[1] + v.rect[3]))
            continue;
        // The caster's box swept by t * sweep meets the object's box for a
        // t in [0, 1] when t * sweep lies in their difference.
        if (v.bounded && !segmentMeetsBox(v.sweep, boxMin - v.casterMax, boxMax - v.casterMin)) continue;
        return true;
    }
    return false;
}
