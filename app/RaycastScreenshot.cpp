// The ray-cast screenshot: one physics ray per pixel of a small grey-scale
// image, shaded by how squarely each hit surface faces the view (and, in
// perspective, by its distance against the centre hit), shown as a quad in
// the lower middle of the window.
#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <GL/gl.h>
#include <LinearMath/btAabbUtil2.h>
#include <btBulletDynamicsCommon.h>
#include <sched.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "app/GlutDemoApplicationEx.h"
#include "app/RaycastShapes.h"
#include "app/RaycastTiles.h"
#include "app/RaycastWorkers.h"

bool raycastBoundsTest = true;

namespace {

const unsigned char missPixel = 3;
const btScalar boundsSlack = 0.5f;
const btScalar boundsSlackPerSize = 0.1f;
// Pixels a worker takes at a time (rows are cut into up to four such pieces).
const int rayPieceWidth = 64;

// The box the bounds test trusts for an object: its broadphase box, widened.
// Bullet's convex ray test also reports hits for rays that only graze a
// shape (seen up to a quarter unit off a 2-unit box), and static boxes carry
// no contact threshold: widen the box well beyond that before trusting a miss.
void widenedBounds(const btBroadphaseProxy& proxy, btVector3& boundsMin, btVector3& boundsMax) {
    const btVector3 halfSize = (proxy.m_aabbMax - proxy.m_aabbMin) * btScalar(0.5);
    const btScalar widening = boundsSlack + boundsSlackPerSize * halfSize[halfSize.maxAxis()];
    const btVector3 slack(widening, widening, widening);
    boundsMin = proxy.m_aabbMin - slack;
    boundsMax = proxy.m_aabbMax + slack;
}

bool isFinite(const btVector3& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

// Each worker writes its own per ray: a cache line of its own.
struct alignas(64) RayScratch {
    RaycastShapes::Ray ray;
};

// The culled objects' widened boxes, and per tile of the image the objects
// whose box a ray of the tile may touch (made once per capture).
struct Candidates {
    std::vector<RaycastTiles::Box> boxes;
    RaycastTiles tiles;
};

// Closest hit among the culled objects, in list order, each through Bullet's
// single-object ray test. With raycastBoundsTest an object whose broadphase
// box the segment misses (or reaches only beyond the best hit so far) is not
// tested: its shape lies inside that (slightly widened) box, so the result
// is the same. With candidates, only those of the ray's tile are walked (a
// subset of the list, in its order, that holds every object the bounds test
// lets through). With exact shapes, the objects' parts are gathered first
// and only those that may give the closest hit get Bullet's test.
void rayTestObjects(const btAlignedObjectArray<btCollisionObject*>& objects, const Candidates* index,
                    const int* candidates, int count, const RaycastShapes* exact, RayScratch& scratch,
                    const btVector3& from, const btVector3& to, btCollisionWorld::ClosestRayResultCallback& result) {
    if (exact) exact->begin(from, to, scratch.ray);
    btTransform fromTransform, toTransform;
    fromTransform.setIdentity();
    fromTransform.setOrigin(from);
    toTransform.setIdentity();
    toTransform.setOrigin(to);
    // A degenerate or non-finite segment walks the whole list, as before.
    const bool useIndex = index && raycastBoundsTest && from != to && isFinite(from) && isFinite(to);
    if (!useIndex) count = objects.size();
    for (int c = 0; c < count; ++c) {
        const int i = useIndex ? candidates[c] : c;
        btCollisionObject* object = objects[i];
        if (!object) continue;
        if (result.m_closestHitFraction == 0) break;
        btBroadphaseProxy* proxy = object->getBroadphaseHandle();
        if (!proxy || !result.needsCollision(proxy)) continue;
        if (raycastBoundsTest) {
            btVector3 boundsMin, boundsMax;
            if (useIndex) {
                boundsMin = index->boxes[size_t(i)].min;
                boundsMax = index->boxes[size_t(i)].max;
            } else {
                widenedBounds(*proxy, boundsMin, boundsMax);
            }
            btScalar lambda = exact ? scratch.ray.bound : result.m_closestHitFraction;
            btVector3 normal;
            if (!btRayAabb(from, to, boundsMin, boundsMax, lambda, normal)) continue;
        }
        if (exact)
            exact->gather(object, scratch.ray);
        else
            btCollisionWorld::rayTestSingle(fromTransform, toTransform, object, object->getCollisionShape(),
                                            object->getWorldTransform(), result);
    }
    if (exact) exact->finish(scratch.ray, result);
}

int workerCount(int rows) {
    int count = raycastThreads;
    if (count <= 0) {
        // The cores this thread may run on (its workers inherit them).
        cpu_set_t set;
        CPU_ZERO(&set);
        count = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set)
                                                             : int(std::thread::hardware_concurrency());
    }
    return btMax(1, btMin(count, rows));
}

unsigned char shade(btScalar s) {
    if (s < 0) return missPixel;
    s += 0.015f;
    if (s > 1) return 255;
    return static_cast<unsigned char>(std::floor(255 * s));
}

}  // namespace

void GlutDemoApplicationEx::captureRaycastImage() {
    raycastShown = false;
    if (!world) return;
    if (windowWidth == 0 || windowHeight == 0 || raycastWidth <= 0 || raycastHeight <= 0) return;

    if (!(raycastTexture != 0 && raycastPixels)) {
        if (raycastTexture != 0) glDeleteTextures(1, &raycastTexture);
        raycastTexture = 0;
        delete[] raycastPixels;
        raycastPixels = new unsigned char[size_t(raycastWidth) * size_t(raycastHeight)];
        std::memset(raycastPixels, 255, size_t(raycastWidth) * size_t(raycastHeight));
        glGenTextures(1, &raycastTexture);
    }
    std::printf("Generating raytrace image... please wait...  \n");
    // Objects may have left the world since the last frame (the End key):
    // collect the list again through the same view before casting at it.
    if (frustumCullingEnabled) cullVisibleObjects();

    RayScratch scratch;

    const btVector3 eye = cameraTransform.getOrigin();
    btScalar centreFraction = 1;
    if (!orthoMode) {
        const btVector3 to = rayTargetAt(windowWidth / 2, windowHeight / 2);
        btCollisionWorld::ClosestRayResultCallback centre(eye, to);
        centre.m_collisionFilterGroup = 1;
        centre.m_collisionFilterMask = -1;
        world->rayTest(eye, to, centre);
        if (centre.hasHit())
            centreFraction = centre.m_closestHitFraction == 0 ? 1.1920929e-7f : centre.m_closestHitFraction;
    }

    const btMatrix3x3& basis = cameraTransform.getBasis();
    const btVector3 axisX = basis.getColumn(0);
    const btVector3 axisY = basis.getColumn(1);
    const btVector3 axisZ = basis.getColumn(2);
    // Half the tangent of the whole field: the image covers a narrower view than the window.
    const float tangent = 0.5f * std::tan(SIMD_PI * fieldOfView / 180.0f);
    const float extent = tangent * (orthoMode ? cameraDistance : farPlane);
    const float stepX = (float(windowWidth) / float(windowHeight)) * extent / float(raycastWidth);
    const float stepY = extent / float(raycastHeight);
    const btVector3 viewDirection = axisZ.length2() > 0 ? axisZ.normalized() : btVector3(0, 0, 1);

    std::unique_ptr<Candidates> index;
    if (frustumCullingEnabled && raycastBoundsTest) {
        index.reset(new Candidates);
        index->boxes.resize(size_t(visibleObjects.size()));
        for (int i = 0; i < visibleObjects.size(); ++i) {
            const btCollisionObject* object = visibleObjects[i];
            const btBroadphaseProxy* proxy = object ? object->getBroadphaseHandle() : nullptr;
            if (!proxy) continue;
            RaycastTiles::Box& box = index->boxes[size_t(i)];
            box.present = true;
            widenedBounds(*proxy, box.min, box.max);
        }
        RaycastTiles::View view;
        view.ortho = orthoMode;
        view.eye = eye;
        view.axisX = axisX;
        view.axisY = axisY;
        view.axisZ = axisZ;
        view.stepX = stepX;
        view.stepY = stepY;
        view.farPlane = farPlane;
        view.width = raycastWidth;
        view.height = raycastHeight;
        index->tiles.build(view, index->boxes);
    }

    // Rows are independent: spread them over the cores. The world's own
    // ray test (culling off) keeps per-broadphase state: one thread there.
    if (!raycastShapes) raycastShapes = std::make_shared<RaycastShapes>();
    RaycastShapes& exactShapes = *raycastShapes;
    const RaycastShapes* exact = raycastExactShapes && frustumCullingEnabled ? &exactShapes : nullptr;
    const int workers = frustumCullingEnabled ? workerCount(raycastHeight) : 1;
    if (workers > 1 && !raycastWorkers) raycastWorkers = std::make_shared<RaycastWorkers>();
    if (exact)
        exactShapes.prepare(visibleObjects, workers, [this](int count, const std::function<void(int)>& task) {
            raycastWorkers->run(count, task);
        });
    exactShapes.setCounting(workers == 1 ? raycastCounts : nullptr);
    // One stretch of a row: pixels [first, last) of row r.
    auto castStretch = [&](int r, int first, int last, RayScratch& rowScratch) {
        const float v = (float(r) - float(raycastHeight) / 2) * stepY;
        unsigned char* pixel = raycastPixels + size_t(r) * size_t(raycastWidth) + size_t(first);
        for (int k = first; k < last; ++k, ++pixel) {
            const float u = (float(raycastWidth) / 2 - float(k)) * stepX;
            btVector3 from, to;
            if (orthoMode) {
                from = eye - farPlane * axisZ + u * axisX + v * axisY;
                to = from + 2 * farPlane * axisZ;
            } else {
                from = eye;
                to = eye + u * axisX + v * axisY + farPlane * axisZ;
            }
            btCollisionWorld::ClosestRayResultCallback result(from, to);
            result.m_collisionFilterGroup = 1;
            result.m_collisionFilterMask = -1;
            if (frustumCullingEnabled) {
                int count = 0;
                const int* candidates = index ? index->tiles.candidates(k, r, count) : nullptr;
                rayTestObjects(visibleObjects, index.get(), candidates, count, exact, rowScratch, from, to, result);
            }
            else
                world->rayTest(from, to, result);
            if (!result.hasHit()) {
                *pixel = missPixel;
                continue;
            }
            btScalar s = -viewDirection.dot(result.m_hitNormalWorld);
            if (!orthoMode) {
                const btScalar f = result.m_closestHitFraction;
                s *= f == 0 ? 0 : centreFraction / f;
            }
            *pixel = shade(s);
        }
    };
    if (workers == 1) {
        for (int r = 0; r < raycastHeight; ++r) castStretch(r, 0, raycastWidth, scratch);
    } else {
        // Pieces of rows, taken in turn by whichever worker is free: the
        // busy middle of the view and a worker the machine holds up are
        // shared out as they come.
        const int piecesPerRow = btMax(1, btMin(raycastWidth / rayPieceWidth, 4));
        const int pieces = raycastHeight * piecesPerRow;
        std::atomic<int> next(0);
        std::vector<RayScratch> scratches(static_cast<size_t>(workers));
        const std::function<void(int)> work = [&](int worker) {
            RayScratch& own = scratches[size_t(worker)];
            for (int p = next.fetch_add(1, std::memory_order_relaxed); p < pieces;
                 p = next.fetch_add(1, std::memory_order_relaxed)) {
                const int r = p / piecesPerRow, piece = p % piecesPerRow;
                castStretch(r, raycastWidth * piece / piecesPerRow, raycastWidth * (piece + 1) / piecesPerRow, own);
            }
        };
        raycastWorkers->run(workers, work);
    }

    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, raycastTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, raycastWidth, raycastHeight, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                 raycastPixels);
    raycastShown = true;
    std::printf("Raytrace image generated\n");
}

void GlutDemoApplicationEx::drawRaycastOverlay(float left, float top, float right, float bottom) {
    if (!raycastShown || raycastTexture == 0) return;
    // The object passes may have left texturing off.
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, raycastTexture);
    glBegin(GL_QUADS);
    glColor4ub(255, 255, 255, 255);
    glNormal3f(0, 0, 1);
    glTexCoord2f(0, 0);
    glVertex3f(left, bottom, 0);
    glTexCoord2f(1, 0);
    glVertex3f(right, bottom, 0);
    glTexCoord2f(1, 1);
    glVertex3f(right, top, 0);
    glTexCoord2f(0, 1);
    glVertex3f(left, top, 0);
    glEnd();
}
