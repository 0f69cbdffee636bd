#include "app/RaycastTiles.h"

#include <LinearMath/btMatrix3x3.h>

#include <algorithm>
#include <cmath>

namespace {

// A box reaching nearer the eye plane than this (world units) is entered
// everywhere: close to the eye a pixel is small against rounding.
const double nearDepth = 1;

struct Vector {
    double x, y, z;
};

Vector toDouble(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

}  // namespace

bool RaycastTiles::tilesOf(const View& view, const btMatrix3x3* toCamera, const Box& box, int& firstColumn,
                           int& lastColumn, int& firstRow, int& lastRow) const {
    firstColumn = 0;
    lastColumn = columns - 1;
    firstRow = 0;
    lastRow = rows - 1;
    if (!toCamera) return true;
    const btMatrix3x3& inverse = *toCamera;
    const double zLength = view.axisZ.length();
    const double far = view.farPlane;
    // A little more than the box, against rounding in the ray test.
    btScalar magnitude = 0;
    for (int a = 0; a < 3; ++a) magnitude = btMax(magnitude, btMax(btFabs(box.min[a]), btFabs(box.max[a])));
    const btScalar extra = btScalar(0.01) + btScalar(1e-5) * magnitude;
    const btVector3 low = box.min - btVector3(extra, extra, extra), high = box.max + btVector3(extra, extra, extra);
    double uMin = HUGE_VAL, uMax = -HUGE_VAL, vMin = HUGE_VAL, vMax = -HUGE_VAL, cMin = HUGE_VAL, cMax = -HUGE_VAL;
    Vector corners[8];
    for (int i = 0; i < 8; ++i) {
        const btVector3 corner((i & 1) ? high.x() : low.x(), (i & 2) ? high.y() : low.y(),
                               (i & 4) ? high.z() : low.z());
        const btVector3 frame = inverse * (corner - view.eye);
        corners[i] = toDouble(frame);
        cMin = std::min(cMin, corners[i].z);
        cMax = std::max(cMax, corners[i].z);
    }
    if (!std::isfinite(cMin) || !std::isfinite(cMax)) return true;
    const double depthMargin = nearDepth / zLength;
    if (view.ortho) {
        // Along Z the rays span -far .. far about the eye.
        if (cMax < -far - depthMargin || cMin > far + depthMargin) return false;
        for (const Vector& c : corners) {
            uMin = std::min(uMin, c.x);
            uMax = std::max(uMax, c.x);
            vMin = std::min(vMin, c.y);
            vMax = std::max(vMax, c.y);
        }
    } else {
        // A ray reaches depth c at t = c / far, t in [0, 1].
        if (cMax < -depthMargin || cMin > far + depthMargin) return false;
        if (cMin < depthMargin) return true;
        for (const Vector& c : corners) {
            const double u = c.x * far / c.z, v = c.y * far / c.z;
            uMin = std::min(uMin, u);
            uMax = std::max(uMax, u);
            vMin = std::min(vMin, v);
            vMax = std::max(vMax, v);
        }
    }
    if (!std::isfinite(uMin) || !std::isfinite(uMax) || !std::isfinite(vMin) || !std::isfinite(vMax)) return true;
    // Pixel k has u = (width / 2 - k) stepX; row r has v = (r - height / 2) stepY.
    const double stepX = view.stepX, stepY = view.stepY;
    if (!(std::isfinite(stepX) && std::isfinite(stepY)) || stepX == 0 || stepY == 0) return true;
    const double padX = std::fabs(stepX), padY = std::fabs(stepY);
    const double kA = view.width / 2.0 - (uMin - padX) / stepX, kB = view.width / 2.0 - (uMax + padX) / stepX;
    const double rA = (vMin - padY) / stepY + view.height / 2.0, rB = (vMax + padY) / stepY + view.height / 2.0;
    const double kLow = std::floor(std::min(kA, kB)) - 1, kHigh = std::ceil(std::max(kA, kB)) + 1;
    const double rLow = std::floor(std::min(rA, rB)) - 1, rHigh = std::ceil(std::max(rA, rB)) + 1;
    if (kHigh < 0 || kLow > view.width - 1 || rHigh < 0 || rLow > view.height - 1) return false;
    firstColumn = int(std::max(0.0, kLow)) / tileSize;
    lastColumn = int(std::min(double(view.width - 1), kHigh)) / tileSize;
    firstRow = int(std::max(0.0, rLow)) / tileSize;
    lastRow = int(std::min(double(view.height - 1), rHigh)) / tileSize;
    return true;
}

void RaycastTiles::build(const View& view, const std::vector<Box>& boxes) {
    columns = std::max(1, (view.width + tileSize - 1) / tileSize);
    rows = std::max(1, (view.height + tileSize - 1) / tileSize);
    everywhere = 0;
    offsets.assign(size_t(columns) * size_t(rows) + 1, 0);
    spans.assign(boxes.size() * 4, -1);
    // The pixel coordinates of a point come from its place in the camera's
    // frame: P - eye = a X + b Y + c Z.
    const btMatrix3x3 basis(view.axisX.x(), view.axisY.x(), view.axisZ.x(), view.axisX.y(), view.axisY.y(),
                            view.axisZ.y(), view.axisX.z(), view.axisY.z(), view.axisZ.z());
    const btScalar determinant = basis.determinant();
    const bool placed = std::isfinite(determinant) && btFabs(determinant) >= btScalar(1e-6);
    const btMatrix3x3 toCamera = placed ? basis.inverse() : btMatrix3x3::getIdentity();
    // Count per tile, then fill: each tile's list comes out in list order.
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (!boxes[i].present) continue;
        int* span = &spans[i * 4];
        if (!tilesOf(view, placed ? &toCamera : nullptr, boxes[i], span[0], span[1], span[2], span[3])) {
            span[0] = -1;
            continue;
        }
        if (span[0] == 0 && span[1] == columns - 1 && span[2] == 0 && span[3] == rows - 1) ++everywhere;
        for (int row = span[2]; row <= span[3]; ++row)
            for (int column = span[0]; column <= span[1]; ++column) ++offsets[size_t(row * columns + column) + 1];
    }
    for (size_t t = 1; t < offsets.size(); ++t) offsets[t] += offsets[t - 1];
    indices.resize(size_t(offsets.back()));
    std::vector<int> filled(offsets.begin(), offsets.end() - 1);
    for (size_t i = 0; i < boxes.size(); ++i) {
        const int* span = &spans[i * 4];
        if (span[0] < 0) continue;
        for (int row = span[2]; row <= span[3]; ++row)
            for (int column = span[0]; column <= span[1]; ++column)
                indices[size_t(filled[size_t(row * columns + column)]++)] = int(i);
    }
}
