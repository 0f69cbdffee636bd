#include "app/ShadowVolumeScissor.h"

#include <algorithm>
#include <cmath>

namespace {

// Depth-buffer quanta between a hidden fragment and the floor in front of it:
// interpolation of both surfaces' depths is off by a quantum or two at most.
const btScalar depthQuantaNeeded = 4;
// Shortest drop below the floor of what the scissor may cut, in world units.
const btScalar minimumDrop = 1;
// Shortest drop below the floor of the level the sides may be cut at: past
// the slack under a box resting on the floor (and what it sinks in).
const btScalar cutMinimumDrop = btScalar(0.25);
// The floor counts as hiding only this far inside its edges.
const btScalar floorInset = 1;
// Slack around the object's box for hull points computed from its shape.
const btScalar boxSlack = btScalar(0.1);

bool transformPoint(const float m[16], const btVector3& p, btScalar clip[4]) {
    for (int row = 0; row < 4; ++row)
        clip[row] = m[row] * p.x() + m[4 + row] * p.y() + m[8 + row] * p.z() + m[12 + row];
    return std::isfinite(clip[0]) && std::isfinite(clip[1]) && std::isfinite(clip[3]);
}

}  // namespace

bool ShadowScissorView::setFromMatrices(const float modelView[16], const float projection[16],
                                        const int viewportBox[4], int depthBufferBits) {
    if (projection[11] != -1 || projection[15] != 0 || projection[3] != 0 || projection[7] != 0 ||
        projection[8] != 0 || projection[9] != 0 || projection[0] == 0 || projection[5] == 0)
        return false;
    nearPlane = projection[14] / (projection[10] - 1);
    farPlane = projection[14] / (projection[10] + 1);
    cornerTangent = std::sqrt(1 / (projection[0] * projection[0]) + 1 / (projection[5] * projection[5]));
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += projection[k * 4 + row] * modelView[column * 4 + k];
            viewProjection[column * 4 + row] = sum;
        }
    // The eye is -R^T t.
    btScalar e[3];
    for (int c = 0; c < 3; ++c)
        e[c] = -(modelView[c * 4] * modelView[12] + modelView[c * 4 + 1] * modelView[13] +
                 modelView[c * 4 + 2] * modelView[14]);
    eye = btVector3(e[0], e[1], e[2]);
    for (int i = 0; i < 4; ++i) viewport[i] = viewportBox[i];
    depthBits = depthBufferBits;
    return true;
}

bool ShadowVolumeScissor::begin(const ShadowScissorView& frameView, const ShadowFloor& frameFloor) {
    view = frameView;
    floor = frameFloor;
    const btScalar heightAboveFloor = view.eye.y() - floor.top;
    cosCorner = btScalar(1) / std::sqrt(1 + btScalar(view.cornerTangent) * btScalar(view.cornerTangent));
    // The floor point on a view ray is at least heightAboveFloor from the eye;
    // it must lie well beyond the near plane to be drawn.
    active = view.depthBits > 0 && view.nearPlane > 0 && view.farPlane > view.nearPlane &&
             heightAboveFloor * cosCorner > 2 * btScalar(view.nearPlane) && heightAboveFloor >= 1 &&
             floor.maxX - floor.minX > 2 * floorInset && floor.maxZ - floor.minZ > 2 * floorInset &&
             view.viewport[2] > 0 && view.viewport[3] > 0 && std::isfinite(cosCorner);
    return active;
}

btScalar ShadowVolumeScissor::depthResolution(btScalar distance) const {
    const btScalar n = view.nearPlane;
    const btScalar f = view.farPlane;
    // Window depth is f / (f - n) * (1 - n / z) at eye depth z.
    return distance * distance * (f - n) / (f * n * std::ldexp(btScalar(1), view.depthBits));
}

bool ShadowVolumeScissor::floorCovers(const btVector3& p) const {
    const btScalar drop = view.eye.y() - p.y();
    if (!(drop > 0)) return false;
    const btScalar t = (view.eye.y() - floor.top) / drop;
    const btScalar x = view.eye.x() + t * (p.x() - view.eye.x());
    const btScalar z = view.eye.z() + t * (p.z() - view.eye.z());
    return x >= floor.minX + floorInset && x <= floor.maxX - floorInset && z >= floor.minZ + floorInset &&
           z <= floor.maxZ - floorInset;
}

bool ShadowVolumeScissor::rectangle(const btVector3& objectMin, const btVector3& objectMax, const btVector3& sweep,
                                    int rect[4], btScalar* kept, btScalar* cutLevel) const {
    if (cutLevel) *cutLevel = -SIMD_INFINITY;
    // Only a sweep that falls leaves the floor behind.
    if (!active || !(sweep.y() < 0) || !std::isfinite(sweep.x()) || !std::isfinite(sweep.z())) return false;
    const btVector3 slack(boxSlack, boxSlack, boxSlack);
    const btVector3 boxMin = objectMin - slack;
    const btVector3 boxMax = objectMax + slack;
    if (!(boxMin.x() <= boxMax.x() && boxMin.y() <= boxMax.y() && boxMin.z() <= boxMax.z())) return false;
    btVector3 corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = btVector3(i & 1 ? boxMax.x() : boxMin.x(), i & 2 ? boxMax.y() : boxMin.y(),
                               i & 4 ? boxMax.z() : boxMin.z());
    btScalar farthest = 0;
    for (const btVector3& c : corners) farthest = std::max(farthest, (c - view.eye).length());
    const btScalar sweepLength = sweep.length();
    const btScalar fall = -sweep.y();

    // The volume is every box point swept by s * sweep, 0 <= s <= 1. Points
    // swept by s lie at least drop(s) below the floor and at most reach(s)
    // from the eye; along a view ray within the frustum the floor is then at
    // least drop(s) * cosCorner nearer in eye depth. That must beat the depth
    // resolution at reach(s). Concave in s, so checking the ends of [s, 1] covers it.
    auto drop = [&](btScalar s) { return floor.top - boxMax.y() + s * fall; };
    auto separated = [&](btScalar s) {
        const btScalar reach = farthest + s * sweepLength;
        return drop(s) >= minimumDrop && drop(s) * cosCorner >= depthQuantaNeeded * depthResolution(reach);
    };
    // The sweep kept: down to the drop that the depth resolution asks for there.
    btScalar keep = std::max((boxMax.y() - floor.top + minimumDrop) / fall, btScalar(0));
    for (int i = 0; i < 8 && !separated(keep); ++i) {
        // A quarter more than the current reach needs, so that the deeper reach is covered too.
        const btScalar needed =
            btScalar(1.25) * depthQuantaNeeded * depthResolution(farthest + keep * sweepLength) / cosCorner;
        keep = std::max((boxMax.y() - floor.top + std::max(needed, minimumDrop)) / fall, keep);
    }
    if (!(keep < 1) || !separated(keep) || !separated(1)) return false;

    // What is cut, the box swept from keep to 1, is the hull of 16 points; the
    // view rays to it, a central projection, meet the floor inside the hull
    // of those 16 rays' floor points, so checking them covers it.
    for (const btVector3& c : corners)
        if (!floorCovers(c + keep * sweep) || !floorCovers(c + sweep)) return false;

    // What is kept, the box swept from 0 to keep, projects inside the window
    // box of its 16 points when all lie in front of the eye.
    btScalar xMin = 1e30f, xMax = -1e30f, yMin = 1e30f, yMax = -1e30f;
    for (int end = 0; end < 2; ++end)
        for (const btVector3& c : corners) {
            btScalar clip[4];
            if (!transformPoint(view.viewProjection, end ? c + keep * sweep : c, clip)) return false;
            if (!(clip[3] > view.nearPlane)) return false;
            const btScalar x = view.viewport[0] + (clip[0] / clip[3] + 1) * btScalar(0.5) * view.viewport[2];
            const btScalar y = view.viewport[1] + (clip[1] / clip[3] + 1) * btScalar(0.5) * view.viewport[3];
            xMin = std::min(xMin, x);
            xMax = std::max(xMax, x);
            yMin = std::min(yMin, y);
            yMax = std::max(yMax, y);
        }
    // A pixel is rasterised by its centre; two pixels of slack absorb rounding.
    const btScalar left = std::max(std::floor(xMin) - 2, btScalar(view.viewport[0]));
    const btScalar right = std::min(std::ceil(xMax) + 2, btScalar(view.viewport[0] + view.viewport[2]));
    const btScalar bottom = std::max(std::floor(yMin) - 2, btScalar(view.viewport[1]));
    const btScalar top = std::min(std::ceil(yMax) + 2, btScalar(view.viewport[1] + view.viewport[3]));
    rect[0] = int(left);
    rect[1] = int(bottom);
    rect[2] = right > left ? int(right - left) : 0;
    rect[3] = top > bottom ? int(top - bottom) : 0;
    if (rect[2] == 0 || rect[3] == 0) rect[0] = rect[1] = rect[2] = rect[3] = 0;
    if (kept) *kept = keep;
    if (cutLevel) {
        // Each point swept only down to one level, no lower than where the
        // box top gets at keep, and deep enough for the depth buffer to tell
        // it from the floor at any reach of the kept sweep: what that leaves
        // out lies in the hull of the 8 corners so swept and the 8 swept by
        // keep, at least that deep under the floor, and is hidden by it when
        // the floor covers those 16 points (the 8 were checked).
        const btScalar cutDrop =
            std::max(cutMinimumDrop, btScalar(1.25) * depthQuantaNeeded *
                                         depthResolution(farthest + keep * sweepLength) / cosCorner);
        const btScalar level = std::max(floor.top - cutDrop, boxMax.y() - keep * fall);
        bool covered = boxMin.y() >= level;  // (c.y - level) / fall is then affine over the box
        for (const btVector3& c : corners) covered = covered && floorCovers(c + (c.y() - level) / fall * sweep);
        if (covered) *cutLevel = level;
    }
    return true;
}

btScalar ShadowVolumeScissor::floorShadowReach(const btVector3& boxMin, const btVector3& boxMax,
                                               const btVector3& sweep) const {
    if (!active || !(sweep.y() < 0) || !(boxMin.y() >= floor.top)) return -1;
    const btVector3 down = sweep * ((boxMax.y() - floor.top) / -sweep.y());
    btScalar reach = 0;
    for (int i = 0; i < 4; ++i) {
        const btVector3 c(i & 1 ? boxMax.x() : boxMin.x(), boxMax.y(), i & 2 ? boxMax.z() : boxMin.z());
        btScalar a[4], b[4];
        if (!transformPoint(view.viewProjection, c, a) || !transformPoint(view.viewProjection, c + down, b) ||
            !(a[3] > view.nearPlane) || !(b[3] > view.nearPlane))
            return -1;
        const btScalar dx = (b[0] / b[3] - a[0] / a[3]) * btScalar(0.5) * btScalar(view.viewport[2]);
        const btScalar dy = (b[1] / b[3] - a[1] / a[3]) * btScalar(0.5) * btScalar(view.viewport[3]);
        reach = std::max(reach, std::sqrt(dx * dx + dy * dy));
    }
    return reach;
}
