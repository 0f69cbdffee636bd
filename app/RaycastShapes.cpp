#include "app/RaycastShapes.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btConvexPolyhedron.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <LinearMath/btConvexHullComputer.h>
#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <cmath>

bool raycastExactShapes = true;
int raycastThreads = 0;
int raycastAnswered = 0;
RaycastShapes::Counts* raycastCounts = nullptr;

const btScalar RaycastShapes::tolerance = btScalar(0.1);
const btScalar RaycastShapes::grazingIncidence = btScalar(0.2);

namespace {

// Boxes thinner than this (the rails) are never answered exactly: far off,
// Bullet's cast misses some rays that meet their sides squarely.
const btScalar thinBox = btScalar(0.25);

// Where a segment F + t D, t in [0, 1], meets a convex set of planes
// n . x <= d + offset.
struct Clip {
    bool meets = false;
    bool startsInside = false;
    btScalar enter = 0;
    int enterPlane = -1;
};

template <typename PlaneAt>
Clip clipSegment(const btVector3& from, const btVector3& direction, int planeCount, btScalar offset,
                 PlaneAt planeAt) {
    Clip clip;
    btScalar enter = 0, exit = 1;
    bool inside = true;
    for (int i = 0; i < planeCount; ++i) {
        btVector3 normal;
        btScalar distance;
        planeAt(i, normal, distance);
        distance += offset;
        const btScalar height = normal.dot(from) - distance;  // > 0: outside this plane
        const btScalar rate = normal.dot(direction);
        if (height > 0) inside = false;
        if (rate == 0) {
            if (height > 0) return clip;
            continue;
        }
        const btScalar t = -height / rate;
        if (rate < 0) {
            if (t > enter || clip.enterPlane < 0) {
                if (t > enter) enter = t;
                clip.enterPlane = i;
            }
        } else if (t < exit) {
            exit = t;
        }
        if (enter > exit) return clip;
    }
    clip.startsInside = inside;
    clip.meets = !inside && clip.enterPlane >= 0 && enter <= exit && enter <= 1;
    clip.enter = enter;
    return clip;
}

// Planes of a hull from its vertices: the polyhedral features when the
// shape has them, else a hull computed here. Normals point outwards.
void hullPlanes(const btConvexHullShape& shape, btAlignedObjectArray<btVector3>& normals,
                btAlignedObjectArray<btScalar>& distances) {
    normals.resize(0);
    distances.resize(0);
    const btConvexPolyhedron* polyhedron = shape.getConvexPolyhedron();
    if (polyhedron && shape.getLocalScaling() == btVector3(1, 1, 1)) {
        for (int f = 0; f < polyhedron->m_faces.size(); ++f) {
            const btFace& face = polyhedron->m_faces[f];
            normals.push_back(btVector3(face.m_plane[0], face.m_plane[1], face.m_plane[2]));
            distances.push_back(-face.m_plane[3]);
        }
        return;
    }
    btAlignedObjectArray<btVector3> points;
    for (int i = 0; i < shape.getNumPoints(); ++i) points.push_back(shape.getScaledPoint(i));
    if (points.size() < 4) return;
    btConvexHullComputer computer;
    if (computer.compute(&points[0][0], sizeof(btVector3), points.size(), 0, 0) < 0) return;
    for (int f = 0; f < computer.faces.size(); ++f) {
        // A face is a loop of edges; its normal from the first three corners.
        const btConvexHullComputer::Edge* first = &computer.edges[computer.faces[f]];
        const btConvexHullComputer::Edge* second = first->getNextEdgeOfFace();
        const btVector3& a = computer.vertices[first->getSourceVertex()];
        const btVector3& b = computer.vertices[second->getSourceVertex()];
        const btVector3& c = computer.vertices[second->getTargetVertex()];
        btVector3 normal = (b - a).cross(c - b);
        if (normal.length2() < btScalar(1e-12)) continue;
        normal.normalize();
        normals.push_back(normal);
        distances.push_back(normal.dot(a));
    }
}

}  // namespace

void RaycastShapes::prepare(const btAlignedObjectArray<btCollisionObject*>& objects, int workers,
                            const Parallel& parallel) {
    std::unordered_map<const btCollisionShape*, Hull> last;
    last.swap(hulls);
    std::vector<const btCollisionShape*> found;
    for (int i = 0; i < objects.size(); ++i)
        if (objects[i] && objects[i]->getCollisionShape()) collectHulls(objects[i]->getCollisionShape(), found);
    // The map's nodes stay where they are: each worker fills hulls of its own.
    std::vector<const btCollisionShape*> made;
    std::vector<Hull*> slots;
    for (const btCollisionShape* shape : found) {
        Hull& hull = hulls[shape];
        const unsigned long long source = sourceOf(shape);
        const auto kept = last.find(shape);
        if (kept != last.end() && kept->second.source == source) {
            hull = std::move(kept->second);
            continue;
        }
        hull.source = source;
        made.push_back(shape);
        slots.push_back(&hull);
    }
    std::atomic<size_t> next(0);
    const std::function<void(int)> make = [&](int) {
        for (size_t k = next++; k < made.size(); k = next++) makeHull(made[k], *slots[k]);
    };
    if (parallel && workers > 1 && made.size() > 1)
        parallel(workers, make);
    else
        make(0);
}

void RaycastShapes::collectHulls(const btCollisionShape* shape, std::vector<const btCollisionShape*>& found) {
    if (shape->isCompound()) {
        const btCompoundShape* compound = static_cast<const btCompoundShape*>(shape);
        for (int i = 0; i < compound->getNumChildShapes(); ++i) collectHulls(compound->getChildShape(i), found);
        return;
    }
    if (shape->getShapeType() != CONVEX_HULL_SHAPE_PROXYTYPE || hulls.count(shape)) return;
    hulls[shape];  // marks it found
    found.push_back(shape);
}

// What a hull's planes and bounds are made from: its points, scaling and
// margin, and the faces Bullet keeps for it. A shape freed and another made
// at its address, or one changed in place, shows a different digest.
unsigned long long RaycastShapes::sourceOf(const btCollisionShape* shape) {
    const btConvexHullShape& source = *static_cast<const btConvexHullShape*>(shape);
    XXH3_state_t* state = XXH3_createState();
    XXH3_64bits_reset(state);
    const int count = source.getNumPoints();
    XXH3_64bits_update(state, &count, sizeof count);
    if (count > 0) XXH3_64bits_update(state, source.getUnscaledPoints(), sizeof(btVector3) * size_t(count));
    const btVector3 scaling = source.getLocalScaling();
    const btScalar margin = source.getMargin();
    XXH3_64bits_update(state, &scaling, sizeof scaling);
    XXH3_64bits_update(state, &margin, sizeof margin);
    if (const btConvexPolyhedron* polyhedron = source.getConvexPolyhedron())
        for (int f = 0; f < polyhedron->m_faces.size(); ++f)
            XXH3_64bits_update(state, polyhedron->m_faces[f].m_plane, sizeof polyhedron->m_faces[f].m_plane);
    const unsigned long long digest = XXH3_64bits_digest(state);
    XXH3_freeState(state);
    return digest;
}

void RaycastShapes::makeHull(const btCollisionShape* shape, Hull& hull) {
    const btConvexHullShape& source = *static_cast<const btConvexHullShape*>(shape);
    hullPlanes(source, hull.normals, hull.distances);
    if (hull.normals.size() < 4) return;
    hull.margin = source.getMargin();
    for (int i = 0; i < hull.distances.size(); ++i) hull.distances[i] += hull.margin;
    btVector3 low(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), high = -low;
    for (int i = 0; i < source.getNumPoints(); ++i) {
        low.setMin(source.getScaledPoint(i));
        high.setMax(source.getScaledPoint(i));
    }
    const btScalar grow = hull.margin + 2 * tolerance;
    hull.boundsMin = low - btVector3(grow, grow, grow);
    hull.boundsMax = high + btVector3(grow, grow, grow);
}

void RaycastShapes::begin(const btVector3& from, const btVector3& to, Ray& ray) const {
    ray.from = from;
    ray.to = to;
    const btScalar length = (to - from).length();
    ray.slack = length > 0 ? tolerance / length : 0;
    ray.bound = 1;
    ray.parts.clear();
}

void RaycastShapes::gather(const btCollisionObject* object, Ray& ray) const {
    gatherShape(object, object->getCollisionShape(), object->getWorldTransform(), ray);
}

namespace {

// Planes n . x <= d of a box of these half extents.
struct BoxPlanes {
    btVector3 half;
    void operator()(int i, btVector3& normal, btScalar& distance) const {
        const int axis = i >> 1;
        normal.setValue(0, 0, 0);
        normal[axis] = (i & 1) ? btScalar(-1) : btScalar(1);
        distance = half[axis];
    }
};

struct HullPlanes {
    const btAlignedObjectArray<btVector3>* normals;
    const btAlignedObjectArray<btScalar>* distances;
    void operator()(int i, btVector3& normal, btScalar& distance) const {
        normal = (*normals)[i];
        distance = (*distances)[i];
    }
};

// What the exact test knows of a convex part, the segment in its frame.
struct Verdict {
    bool passed = false;        // Bullet cannot hit it before the bound
    btScalar nearest = 0;       // else: no hit before this fraction
    bool sure = false;          // Bullet hits it, near this fraction:
    btScalar surely = 1;
    btVector3 normal{0, 0, 0};  // local
};

// rounding: the radius by which Bullet rounds the edges (a hull's margin).
template <typename PlaneAt>
Verdict judge(const btVector3& from, const btVector3& direction, int planeCount, btScalar rounding, btScalar bound,
              PlaneAt planeAt) {
    Verdict verdict;
    const btScalar tolerance = RaycastShapes::tolerance;
    const Clip wide = clipSegment(from, direction, planeCount, tolerance, planeAt);
    if (wide.startsInside) return verdict;  // from within: Bullet's call, from 0
    if (!wide.meets || wide.enter > bound) {
        verdict.passed = true;
        return verdict;
    }
    verdict.nearest = wide.enter;
    const Clip exact = clipSegment(from, direction, planeCount, 0, planeAt);
    if (!exact.meets) return verdict;
    // A hit on the flat part of a face, away from every other face by more
    // than the tolerance (and Bullet's rounding): Bullet hits it too. Its hit
    // may lie the tolerance off the face, which along a grazing ray is far
    // more: the other faces must be clear of that stretch of the ray too.
    const btVector3 point = from + exact.enter * direction;
    btVector3 entryNormal;
    btScalar entryDistance;
    planeAt(exact.enterPlane, entryNormal, entryDistance);
    const btScalar length = direction.length();
    const btVector3 unit = direction / length;
    const btScalar incidence = btFabs(entryNormal.dot(unit));
    // Along a ray that grazes the face (the ground towards the horizon)
    // Bullet's hit wanders far from the true one: its call.
    if (incidence < RaycastShapes::grazingIncidence) return verdict;
    const btScalar alongRay = tolerance / incidence;
    const btScalar clearance = tolerance + 2 * rounding;
    for (int i = 0; i < planeCount; ++i) {
        if (i == exact.enterPlane) continue;
        btVector3 normal;
        btScalar distance;
        planeAt(i, normal, distance);
        if (normal.dot(point) - distance > -(clearance + alongRay * btFabs(normal.dot(unit)))) return verdict;
    }
    verdict.sure = true;
    verdict.surely = exact.enter;
    verdict.normal = entryNormal;
    return verdict;
}

// Where the segment F + t D, t in [0, 1], enters a capped cylinder about
// `axis`, or a sphere, in doubles: the segment is a thousand units long and
// the tolerance a tenth.
struct RoundClip {
    bool meets = false;
    bool startsInside = false;
    double enter = 0;
};

// A sphere when axis < 0; else a cylinder of this half length along axis.
RoundClip clipRound(const btVector3& from, const btVector3& direction, int axis, double half, double radius) {
    RoundClip clip;
    double enter = 0, exit = 1;
    bool inside = true;
    if (axis >= 0) {
        const double f = from[axis], d = direction[axis];
        if (std::fabs(f) > half) inside = false;
        if (d == 0) {
            if (std::fabs(f) > half) return clip;
        } else {
            double t0 = (-half - f) / d, t1 = (half - f) / d;
            if (t0 > t1) std::swap(t0, t1);
            enter = std::max(enter, t0);
            exit = std::min(exit, t1);
        }
    }
    // |q + t e|^2 <= r^2 over the axes across the cylinder (all three for a sphere).
    double a = 0, b = 0, c = -radius * radius;
    for (int i = 0; i < 3; ++i) {
        if (i == axis) continue;
        const double q = from[i], e = direction[i];
        a += e * e;
        b += q * e;
        c += q * q;
    }
    if (c > 0) inside = false;
    if (a == 0) {
        if (c > 0) return clip;
    } else {
        const double discriminant = b * b - a * c;
        if (discriminant < 0) return clip;
        const double root = std::sqrt(discriminant);
        enter = std::max(enter, (-b - root) / a);
        exit = std::min(exit, (-b + root) / a);
    }
    clip.startsInside = inside;
    clip.meets = !inside && enter <= exit && enter <= 1;
    clip.enter = enter;
    return clip;
}

// Cylinders and spheres (the wheels): Bullet's shape lies within the
// cylinder or sphere of its extents with the margin, so a ray that misses
// that grown by the tolerance is passed over, and none of its hits comes
// before its entry into it. Nothing is answered here: a hit is Bullet's.
bool isRound(int type) { return type == CYLINDER_SHAPE_PROXYTYPE || type == SPHERE_SHAPE_PROXYTYPE; }

Verdict judgeRound(const btVector3& from, const btVector3& direction, const btCollisionShape* shape, btScalar bound) {
    Verdict verdict;
    // A segment the sums cannot follow is Bullet's to answer.
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(from[i]) || !std::isfinite(direction[i])) return verdict;
    const double tolerance = RaycastShapes::tolerance;
    RoundClip clip;
    if (shape->getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
        clip = clipRound(from, direction, -1, 0, static_cast<const btSphereShape*>(shape)->getRadius() + tolerance);
    } else {
        const btCylinderShape* cylinder = static_cast<const btCylinderShape*>(shape);
        const int axis = cylinder->getUpAxis();
        const btVector3 half = cylinder->getHalfExtentsWithMargin();
        const double radius = btMax(half[(axis + 1) % 3], half[(axis + 2) % 3]);
        clip = clipRound(from, direction, axis, half[axis] + tolerance, radius + tolerance);
    }
    if (clip.startsInside) return verdict;
    if (!clip.meets || clip.enter > bound) {
        verdict.passed = true;
        return verdict;
    }
    verdict.nearest = btScalar(clip.enter);
    // The float may round up past the double: keep it a lower bound.
    if (double(verdict.nearest) > clip.enter) verdict.nearest = std::nextafter(verdict.nearest, btScalar(-1));
    return verdict;
}

}  // namespace

void RaycastShapes::gatherShape(const btCollisionObject* object, const btCollisionShape* shape,
                                const btTransform& transform, Ray& ray) const {
    if (shape->isCompound()) {
        const btCompoundShape* compound = static_cast<const btCompoundShape*>(shape);
        // The children Bullet's compound ray test would visit, in its order,
        // each with the transform it makes for them.
        struct Visit : btDbvt::ICollide {
            const RaycastShapes* shapes;
            const btCollisionObject* object;
            const btCompoundShape* compound;
            const btTransform* transform;
            Ray* ray;
            void Process(const btDbvtNode* leaf) override { child(leaf->dataAsInt); }
            void child(int i) const {
                shapes->gatherShape(object, compound->getChildShape(i), *transform * compound->getChildTransform(i),
                                    *ray);
            }
        } visit;
        visit.shapes = this;
        visit.object = object;
        visit.compound = compound;
        visit.transform = &transform;
        visit.ray = &ray;
        const btDbvt* tree = compound->getDynamicAabbTree();
        if (!tree) {
            for (int i = 0; i < compound->getNumChildShapes(); ++i) visit.child(i);
            return;
        }
        const btTransform fromTransform(btMatrix3x3::getIdentity(), ray.from);
        const btTransform toTransform(btMatrix3x3::getIdentity(), ray.to);
        btDbvt::rayTest(tree->m_root, transform.inverseTimes(fromTransform).getOrigin(),
                        transform.inverseTimes(toTransform).getOrigin(), visit);
        return;
    }
    Verdict verdict;
    const int type = shape->getShapeType();
    const Hull* hull = nullptr;
    if (type == CONVEX_HULL_SHAPE_PROXYTYPE) {
        const auto found = hulls.find(shape);
        // A hull whose planes do not enclose it (too few, or flat) is left to Bullet.
        if (found != hulls.end() && found->second.normals.size() >= 4) hull = &found->second;
    }
    if (type == BOX_SHAPE_PROXYTYPE || hull || isRound(type)) {
        const btTransform inverse = transform.inverse();
        const btVector3 from = inverse * ray.from;
        const btVector3 direction = inverse.getBasis() * (ray.to - ray.from);
        if (isRound(type)) {
            verdict = judgeRound(from, direction, shape, ray.bound);
        } else if (hull) {
            // Its bounds first: a ray that reaches a compound passes most of its hulls.
            btScalar lambda = ray.bound;
            btVector3 normal;
            if (!btRayAabb(from, from + direction, hull->boundsMin, hull->boundsMax, lambda, normal))
                verdict.passed = true;
            else
                verdict = judge(from, direction, hull->normals.size(), hull->margin, ray.bound,
                                HullPlanes{&hull->normals, &hull->distances});
        } else {
            verdict = judge(from, direction, 6, 0, ray.bound,
                            BoxPlanes{static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin()});
        }
    }
    if (verdict.passed) {
        if (counts) ++counts->passed;
        return;
    }
    if (verdict.sure) ray.bound = btMin(ray.bound, verdict.surely + ray.slack);
    bool answered = verdict.sure && (raycastAnswered & (hull ? 2 : 1));
    if (answered && !hull) {
        const btVector3 half = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
        answered = half[half.minAxis()] >= thinBox;
    }
    ray.parts.push_back(Part{object, shape, transform, verdict.nearest, answered, verdict.surely,
                             transform.getBasis() * verdict.normal});
}

void RaycastShapes::finish(Ray& ray, btCollisionWorld::RayResultCallback& result) const {
    const btTransform fromTransform(btMatrix3x3::getIdentity(), ray.from);
    const btTransform toTransform(btMatrix3x3::getIdentity(), ray.to);
    auto bulletTest = [&](const Part& part) {
        if (counts) ++counts->handedOver;
        ray.caster.cast(fromTransform, toTransform, part.object, part.shape, part.transform, result);
        if (result.hasHit()) ray.bound = btMin(ray.bound, result.m_closestHitFraction + ray.slack);
    };
    // Nearest first: once Bullet hits one, those that cannot come before
    // that hit are passed over. Only a tie to the bit could turn out
    // otherwise than in the order gathered.
    // A ray meets a few parts: an insertion sort, stable as the order must
    // be, and without the buffer std::stable_sort takes from the heap per call.
    for (size_t i = 1; i < ray.parts.size(); ++i) {
        if (!(ray.parts[i].nearest < ray.parts[i - 1].nearest)) continue;
        const Part moving = ray.parts[i];
        size_t j = i;
        for (; j > 0 && moving.nearest < ray.parts[j - 1].nearest; --j) ray.parts[j] = ray.parts[j - 1];
        ray.parts[j] = moving;
    }
    // Bullet's test first, on the parts that need it and can still win.
    for (const Part& part : ray.parts) {
        if (part.answered) continue;
        if (result.m_closestHitFraction == 0) return;
        // Bullet's hit on this part would come no earlier than `nearest`, and
        // only an earlier one replaces the hit in hand.
        if (part.nearest > ray.bound || (result.hasHit() && part.nearest >= result.m_closestHitFraction)) {
            if (counts) ++counts->passed;
            continue;
        }
        bulletTest(part);
    }
    // Then the exact hits. Bullet puts its hits a few hundredths before
    // the surface: where another hit may come within that (a wheel on the
    // ground, a block against a rail) which comes first is Bullet's call.
    for (size_t i = 0; i < ray.parts.size(); ++i) {
        const Part& part = ray.parts[i];
        if (!part.answered) continue;
        if (result.m_closestHitFraction == 0) return;
        if (part.nearest > ray.bound) {
            if (counts) ++counts->passed;
            continue;
        }
        // Bullet's hit on this part would lie from `nearest` (the entry into
        // the shape grown by the tolerance, far earlier along a shallow ray)
        // to just past the exact one.
        const btScalar latest = part.fraction + ray.slack;
        if (result.hasHit() && result.m_closestHitFraction < part.nearest) continue;  // beaten
        bool contested = result.hasHit() && result.m_closestHitFraction <= latest;
        for (size_t j = 0; j < ray.parts.size() && !contested; ++j) {
            const Part& other = ray.parts[j];
            contested = j != i && other.answered && other.nearest <= latest && part.nearest <= other.fraction + ray.slack;
        }
        if (contested) {
            bulletTest(part);
            continue;
        }
        if (counts) ++counts->answered;
        if (part.fraction < result.m_closestHitFraction) {
            btCollisionWorld::LocalRayResult hit(part.object, nullptr, part.normal, part.fraction);
            result.addSingleResult(hit, true);
        }
    }
}
