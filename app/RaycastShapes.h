#pragma once
// Exact ray tests for the shapes that fill the ray-cast screenshot: boxes
// (the ground, the rails, the blocks) and convex hulls by their planes (the
// decomposed vehicles), and compounds of them; cylinders and spheres (the
// wheels) only by the round form that holds them, so that rays which pass
// them by skip Bullet's test. Bullet's generic convex cast
// is iterative and costs most of a capture; a closed-form test tells in a
// few dozen flops which parts a ray surely misses, which it surely hits
// first, and where.
//
// Bullet's answer stays the picture: the convex cast of its own
// single-object test (RaycastConvexCast) then runs on the few parts that
// may give the closest hit (usually the one hit first), so a pixel gets
// Bullet's fraction and normal. Shapes of other
// kinds go to Bullet's test as before. What changes: Bullet also reports
// some hits for rays that pass up to half a unit off a box, placed behind
// it; those rays are passed over here.
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <LinearMath/btAlignedObjectArray.h>

#include "app/RaycastConvexCast.h"

#include <functional>
#include <unordered_map>
#include <vector>

// Capture with the exact tests (false: Bullet's test for every shape).
extern bool raycastExactShapes;
// Worker threads for a capture; 0 = one per core, 1 = the calling thread only.
extern int raycastThreads;
// Which shapes' clear hits the exact test answers itself instead of
// Bullet (bit 1 boxes but thin ones, 2 hulls). Bullet's fractions and
// normals are noisy (a few hundredths off the surface): answered boxes come
// out a grey level or two from Bullet's, hulls more. 0, the default, runs
// Bullet's test on the hit: its image, only faster.
extern int raycastAnswered;

class RaycastShapes {
public:
    // How far (in world units) Bullet's convex cast may put a hit from the
    // true surface: it stops short of it by up to 0.06 (the ground seen from
    // afar), and rays that graze a silhouette come out as hits (tests
    // measure both against Bullet).
    static const btScalar tolerance;
    // Cosine between a ray and a face's normal below which the ray grazes the face.
    static const btScalar grazingIncidence;

    // Planes of the convex hulls of these objects' shapes (compound
    // children included), made once before the rays; the ray operations
    // are then read-only and may run on several threads at once. A hull
    // whose points, scaling and margin are those of the last prepare keeps
    // its planes: only new or changed hulls are made again.
    // With parallel, the hulls' planes are made by its workers: it runs
    // task(worker) on the given number of workers at once.
    using Parallel = std::function<void(int workers, const std::function<void(int)>& task)>;
    void prepare(const btAlignedObjectArray<btCollisionObject*>& objects, int workers = 1,
                 const Parallel& parallel = Parallel());

    // One ray's parts (leaf shapes of the objects) that may give its
    // closest hit, gathered object by object, and the fraction beyond
    // which no part can win.
    struct Part {
        const btCollisionObject* object;
        const btCollisionShape* shape;
        btTransform transform;
        btScalar nearest;  // no hit of Bullet's on this part comes before this fraction
        bool answered;     // the exact test's hit stands for Bullet's:
        btScalar fraction;
        btVector3 normal;  // world
    };
    struct Ray {
        btVector3 from, to;
        btScalar slack = 0;  // tolerance as a fraction of the segment
        btScalar bound = 1;
        std::vector<Part> parts;
        RaycastConvexCast caster;  // Bullet's test on a part
    };
    void begin(const btVector3& from, const btVector3& to, Ray& ray) const;
    void gather(const btCollisionObject* object, Ray& ray) const;
    // Bullet's single-object test on the gathered parts that can still win,
    // nearest first, into the result.
    void finish(Ray& ray, btCollisionWorld::RayResultCallback& result) const;

    // Parts passed over by the exact tests, and parts given to Bullet
    // (counted only when counting is on; not thread-safe).
    struct Counts {
        long passed = 0, answered = 0, handedOver = 0;
    };
    void setCounting(Counts* counts) { this->counts = counts; }

private:
    struct Hull {
        btAlignedObjectArray<btVector3> normals;   // unit, outwards
        btAlignedObjectArray<btScalar> distances;  // n . x <= d inside, margin included
        btScalar margin = 0;
        btVector3 boundsMin, boundsMax;            // local, margin and tolerance included
        unsigned long long source = 0;             // digest of what the planes were made from
    };

    void collectHulls(const btCollisionShape* shape, std::vector<const btCollisionShape*>& found);
    static void makeHull(const btCollisionShape* shape, Hull& hull);
    static unsigned long long sourceOf(const btCollisionShape* shape);
    void gatherShape(const btCollisionObject* object, const btCollisionShape* shape, const btTransform& transform,
                     Ray& ray) const;

    std::unordered_map<const btCollisionShape*, Hull> hulls;
    Counts* counts = nullptr;
};

// Where a capture on one thread counts its parts; null = not counted.
extern RaycastShapes::Counts* raycastCounts;
