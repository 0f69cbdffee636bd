// The exact ray tests against Bullet's own single-object ray test, over
// tables of shapes and fans of rays: where Bullet shades the hit the answer
// must be Bullet's to the bit; where the exact test answers itself it must
// agree with Bullet on hit or miss and lie close to its hit.
//
// Bullet's convex cast also reports some hits for rays that pass a box up
// to about half a unit off, placed anywhere behind it along the ray (about
// 1 % of the hits on small boxes): those are not on the shape, and the
// exact tests leave them out. Which hits are on the shape is told by
// Bullet's own signed distance of the hit point.
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/RaycastShapes.h"

namespace {

struct Hit {
    bool hit = false;
    btScalar fraction = 1;
    btVector3 normal{0, 0, 0};
};

Hit bulletRay(const btVector3& from, const btVector3& to, btCollisionObject& object) {
    btCollisionWorld::ClosestRayResultCallback result(from, to);
    btCollisionWorld::rayTestSingle(btTransform(btMatrix3x3::getIdentity(), from),
                                    btTransform(btMatrix3x3::getIdentity(), to), &object,
                                    object.getCollisionShape(), object.getWorldTransform(), result);
    return Hit{result.hasHit(), result.m_closestHitFraction, result.m_hitNormalWorld};
}

Hit exactRay(const RaycastShapes& shapes, const btVector3& from, const btVector3& to,
             const std::vector<btCollisionObject*>& objects) {
    RaycastShapes::Ray ray;
    shapes.begin(from, to, ray);
    for (btCollisionObject* object : objects) shapes.gather(object, ray);
    btCollisionWorld::ClosestRayResultCallback result(from, to);
    shapes.finish(ray, result);
    return Hit{result.hasHit(), result.m_closestHitFraction, result.m_hitNormalWorld};
}

// Bullet's distance of a point from a shape (compound children included).
btScalar distanceFrom(const btCollisionShape* shape, const btTransform& transform, const btVector3& point) {
    if (shape->isCompound()) {
        const btCompoundShape* compound = static_cast<const btCompoundShape*>(shape);
        btScalar nearest = BT_LARGE_FLOAT;
        for (int i = 0; i < compound->getNumChildShapes(); ++i)
            nearest = btMin(nearest, distanceFrom(compound->getChildShape(i),
                                                  transform * compound->getChildTransform(i), point));
        return nearest;
    }
    if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {  // GJK loses precision on the 1000-unit ground
        const btVector3 half = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
        const btVector3 local = transform.invXform(point);
        const btVector3 outside(btMax(btFabs(local.x()) - half.x(), btScalar(0)),
                                btMax(btFabs(local.y()) - half.y(), btScalar(0)),
                                btMax(btFabs(local.z()) - half.z(), btScalar(0)));
        return outside.length();
    }
    btGjkEpaSolver2::sResults results;
    return btGjkEpaSolver2::SignedDistance(point, 0, static_cast<const btConvexShape*>(shape), transform, results);
}

bool onTheShape(const Hit& hit, const btVector3& from, const btVector3& to, const btCollisionObject& object) {
    const btVector3 point = from.lerp(to, hit.fraction);
    return distanceFrom(object.getCollisionShape(), object.getWorldTransform(), point) < RaycastShapes::tolerance;
}

// btVector3's == also compares the unused fourth component.
bool same(const btVector3& a, const btVector3& b) { return a.x() == b.x() && a.y() == b.y() && a.z() == b.z(); }

// Owns the shapes of one case.
struct Fixture {
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::unique_ptr<btCollisionObject> object;
};

btConvexHullShape* hullOf(const std::vector<btVector3>& points, btScalar margin) {
    btConvexHullShape* hull = new btConvexHullShape();
    for (const btVector3& p : points) hull->addPoint(p, false);
    hull->recalcLocalAabb();
    hull->setMargin(margin);
    return hull;
}

// A wedge-like hull with slanted faces, and an octahedron.
std::vector<btVector3> wedge() {
    return {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}, {-0.6f, 1.2f, -0.8f}, {0.6f, 1.2f, -0.8f}, {0, 0.9f, 1}};
}
std::vector<btVector3> octahedron() { return {{1.5f, 0, 0}, {-1.5f, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 2}, {0, 0, -2}}; }

struct ShapeCase {
    const char* name;
    Fixture (*make)();
    btScalar reach;  // the rays aim over a square of this half size around the object
};
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

Fixture single(btCollisionShape* shape, const btTransform& transform) {
    Fixture f;
    f.shapes.emplace_back(shape);
    f.object.reset(new btCollisionObject());
    f.object->setCollisionShape(shape);
    f.object->setWorldTransform(transform);
    return f;
}

const btTransform tilted(btQuaternion(btVector3(1, 2, 0.5f).normalized(), 0.6f), btVector3(0.3f, 0.5f, -0.2f));

const ShapeCase shapeCases[] = {
    {"unit box", [] { return single(new btBoxShape(btVector3(1, 1, 1)), btTransform::getIdentity()); }, 2},
    {"tilted box", [] { return single(new btBoxShape(btVector3(2, 0.5f, 1)), tilted); }, 3},
    {"ground box",
     [] { return single(new btBoxShape(btVector3(1000, 20, 1000)), btTransform(btQuaternion::getIdentity(), btVector3(0, -20, 0))); },
     30},
    {"rail", [] { return single(new btBoxShape(btVector3(0.075f, 0.15f, 5)), tilted); }, 1},
    {"wedge hull", [] { return single(hullOf(wedge(), 0.01f), tilted); }, 2},
    {"octahedron, wide margin", [] { return single(hullOf(octahedron(), 0.04f), btTransform::getIdentity()); }, 2.5f},
    {"compound of a box and two hulls",
     [] {
         Fixture f;
         btCompoundShape* compound = new btCompoundShape(true);
         f.shapes.emplace_back(compound);
         btCollisionShape* parts[] = {new btBoxShape(btVector3(1, 0.3f, 2)), hullOf(wedge(), 0.01f),
                                      hullOf(octahedron(), 0.01f)};
         for (btCollisionShape* part : parts) f.shapes.emplace_back(part);
         compound->addChildShape(btTransform::getIdentity(), parts[0]);
         compound->addChildShape(btTransform(btQuaternion(btVector3(0, 1, 0), 0.4f), btVector3(0, 0.3f, 0.5f)),
                                 parts[1]);
         compound->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0.8f, 0.4f, -1.5f)), parts[2]);
         f.object.reset(new btCollisionObject());
         f.object->setCollisionShape(compound);
         f.object->setWorldTransform(tilted);
         return f;
     },
     3},
    // Never answered by the exact tests: only passed over where the ray
    // misses their round form grown by the tolerance.
    {"cylinder (Bullet's test only)",
     [] { return single(new btCylinderShape(btVector3(1, 1.5f, 1)), tilted); }, 2},
    {"wheel cylinder along x (Bullet's test only)",
     [] { return single(new btCylinderShapeX(btVector3(0.2f, 0.5f, 0.5f)), tilted); }, 1},
    {"flat cylinder along z, wide margin (Bullet's test only)",
     [] {
         btCylinderShapeZ* cylinder = new btCylinderShapeZ(btVector3(1.2f, 1.2f, 0.1f));
         cylinder->setMargin(0.08f);
         return single(cylinder, tilted);
     },
     2},
    {"sphere (Bullet's test only)", [] { return single(new btSphereShape(0.7f), tilted); }, 1.5f},
};

// A fan of rays from each eye over a square around the object (edges,
// silhouettes and misses included), 10000 units long as the screenshot's.
template <typename Check>
void forEachRay(btScalar reach, Check check) {
    const btVector3 eyes[] = {{0, 3, -25}, {14, 9, 6}, {-6, 0.4f, 18}, {0.5f, 30, 0.2f}, {-20, -4, -3}};
    const int steps = 41;
    for (const btVector3& eye : eyes) {
        const btVector3 forward = (-eye).normalized();
        const btVector3 side = forward.cross(btVector3(0, 1, 0.01f)).normalized();
        const btVector3 up = side.cross(forward);
        for (int i = 0; i < steps; ++i)
            for (int j = 0; j < steps; ++j) {
                const btScalar u = reach * (2 * btScalar(i) / (steps - 1) - 1);
                const btScalar v = reach * (2 * btScalar(j) / (steps - 1) - 1);
                const btVector3 target = u * side + v * up;
                check(eye, eye + (target - eye).normalized() * 10000);
            }
    }
}

class RaycastShapesTest : public testing::TestWithParam<ShapeCase> {
protected:
    void TearDown() override { raycastAnswered = 0; }
};

}  // namespace

// Bullet's test on every hit: the answer is Bullet's to the bit wherever
// Bullet's hit is on the shape, and most rays never reach Bullet's test.
TEST_P(RaycastShapesTest, GivesBulletsAnswerExactly) {
    raycastAnswered = 0;
    Fixture f = GetParam().make();
    btAlignedObjectArray<btCollisionObject*> list;
    list.push_back(f.object.get());
    RaycastShapes shapes;
    shapes.prepare(list);
    RaycastShapes::Counts counts;
    shapes.setCounting(&counts);
    int hits = 0, rays = 0, offTheShape = 0;
    forEachRay(GetParam().reach, [&](const btVector3& from, const btVector3& to) {
        const Hit bullet = bulletRay(from, to, *f.object);
        const Hit exact = exactRay(shapes, from, to, {f.object.get()});
        ++rays;
        SCOPED_TRACE(testing::Message() << "from " << from.x() << " " << from.y() << " " << from.z() << " to "
                                        << to.x() << " " << to.y() << " " << to.z());
        if (bullet.hit && !onTheShape(bullet, from, to, *f.object)) {
            // Left out, or Bullet's own where the ray passes close enough to be given to it.
            ++offTheShape;
            if (exact.hit) {
                ASSERT_EQ(exact.fraction, bullet.fraction);
            }
            return;
        }
        hits += bullet.hit;
        ASSERT_EQ(exact.hit, bullet.hit);
        if (!bullet.hit) return;
        ASSERT_EQ(exact.fraction, bullet.fraction);
        ASSERT_TRUE(same(exact.normal, bullet.normal));
    });
    EXPECT_GT(hits, rays / 10);
    EXPECT_LT(hits, rays);
    EXPECT_LT(offTheShape, rays / 20);
    EXPECT_EQ(counts.answered, 0);
    EXPECT_GT(counts.passed, counts.handedOver / 4) << "rays that clearly miss skip Bullet's test";
}

// The exact test answering itself: same hits as Bullet, and close to them.
TEST_P(RaycastShapesTest, AnsweringItselfAgreesWithBulletWithinTheTolerance) {
    Fixture f = GetParam().make();
    btAlignedObjectArray<btCollisionObject*> list;
    list.push_back(f.object.get());
    RaycastShapes shapes;
    shapes.prepare(list);
    raycastAnswered = 3;
    RaycastShapes::Counts counts;
    shapes.setCounting(&counts);
    int rays = 0, bulletMissed = 0;
    forEachRay(GetParam().reach, [&](const btVector3& from, const btVector3& to) {
        const Hit bullet = bulletRay(from, to, *f.object);
        const Hit exact = exactRay(shapes, from, to, {f.object.get()});
        ++rays;
        SCOPED_TRACE(testing::Message() << "from " << from.x() << " " << from.y() << " " << from.z() << " to "
                                        << to.x() << " " << to.y() << " " << to.z());
        // A hit off the shape can only be Bullet's own, on a part given to it.
        if (exact.hit && !onTheShape(exact, from, to, *f.object)) {
            ASSERT_EQ(exact.fraction, bullet.fraction);
        }
        if (bullet.hit && !onTheShape(bullet, from, to, *f.object)) return;  // off the shape: see above
        // Bullet's cast also misses hits on a face (the ground seen from
        // close by, every one of them from half a unit above it): the exact
        // hit is then on the shape all the same. A hit on the shape that the
        // exact test misses is a fault.
        ASSERT_FALSE(bullet.hit && !exact.hit);
        if (exact.hit != bullet.hit) {
            ++bulletMissed;
            return;
        }
        if (!exact.hit) return;
        const btScalar length = (to - from).length();
        const btVector3 direction = (to - from) / length;
        // Bullet stops short of the surface by up to the tolerance, measured along its normal.
        const btScalar incidence = btFabs(exact.normal.dot(direction));
        EXPECT_NEAR(exact.fraction * length, bullet.fraction * length, RaycastShapes::tolerance / incidence);
        EXPECT_GT(exact.normal.dot(bullet.normal), 0.99f);
    });
    EXPECT_LT(bulletMissed, rays / 10);
    const std::string name = GetParam().name;
    if (name.find("Bullet's test only") == std::string::npos && name.find("rail") == std::string::npos) {
        EXPECT_GT(counts.answered, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, RaycastShapesTest, testing::ValuesIn(shapeCases),
                         [](const testing::TestParamInfo<ShapeCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// Several objects on one ray: the nearer wins, whether one object stands on
// another (a near tie that Bullet must decide) or stands clear of it.
TEST(RaycastShapesOrder, TheClosestOfSeveralObjectsIsBulletsClosest) {
    Fixture ground = single(new btBoxShape(btVector3(1000, 20, 1000)),
                            btTransform(btQuaternion::getIdentity(), btVector3(0, -20, 0)));
    Fixture standing = single(hullOf(wedge(), 0.01f), btTransform::getIdentity());  // on the ground
    Fixture floating = single(new btBoxShape(btVector3(0.5f, 0.5f, 0.5f)),
                              btTransform(btQuaternion::getIdentity(), btVector3(2, 2, -1)));
    // A wheel on the ground and a ball against the floating box: Bullet's test only, ordered by the round tests.
    Fixture wheel = single(new btCylinderShapeX(btVector3(0.2f, 0.5f, 0.5f)),
                           btTransform(btQuaternion(btVector3(0, 1, 0), 0.4f), btVector3(-1.5f, 0.5f, 1)));
    Fixture ball = single(new btSphereShape(0.4f), btTransform(btQuaternion::getIdentity(), btVector3(2.7f, 2.2f, -0.4f)));
    const std::vector<btCollisionObject*> objects = {ground.object.get(), standing.object.get(),
                                                     floating.object.get(), wheel.object.get(), ball.object.get()};
    btAlignedObjectArray<btCollisionObject*> list;
    for (btCollisionObject* o : objects) list.push_back(o);
    RaycastShapes shapes;
    shapes.prepare(list);
    for (int answered : {0, 1}) {  // NOLINT
        SCOPED_TRACE(answered ? "boxes answered" : "Bullet shades");
        raycastAnswered = answered;
        int mismatched = 0, bulletMissed = 0, rays = 0;
        forEachRay(4, [&](const btVector3& from, const btVector3& to) {
            // Bullet's closest hit, with and without its hits off the shapes.
            struct Closest {
                Hit hit;
                const btCollisionObject* object = nullptr;
            } all, on;
            for (btCollisionObject* o : objects) {
                const Hit h = bulletRay(from, to, *o);
                if (!h.hit) continue;
                if (h.fraction < all.hit.fraction) all = {h, o};
                if (onTheShape(h, from, to, *o) && h.fraction < on.hit.fraction) on = {h, o};
            }
            RaycastShapes::Ray ray;
            shapes.begin(from, to, ray);
            for (btCollisionObject* o : objects) shapes.gather(o, ray);
            btCollisionWorld::ClosestRayResultCallback result(from, to);
            shapes.finish(ray, result);
            ++rays;
            auto matches = [&](const Closest& c) {
                if (result.hasHit() != c.hit.hit) return false;
                if (!c.hit.hit) return true;
                if (result.m_collisionObject != c.object) return false;
                return answered || (result.m_closestHitFraction == c.hit.fraction &&
                                    same(result.m_hitNormalWorld, c.hit.normal));
            };
            if (matches(all) || matches(on)) return;
            // Answering itself, the exact test also finds hits Bullet's cast
            // misses on a face seen from close by: a hit on the shape that
            // comes no later than Bullet's nearest is right.
            const bool found = answered && result.hasHit() &&
                               onTheShape(Hit{true, result.m_closestHitFraction, result.m_hitNormalWorld}, from, to,
                                          *result.m_collisionObject) &&
                               (!on.hit.hit || result.m_closestHitFraction <= on.hit.fraction);
            if (found)
                ++bulletMissed;
            else
                ++mismatched;
        });
        EXPECT_EQ(mismatched, 0);
        EXPECT_LT(bulletMissed, rays / 20);
    }
    raycastAnswered = 0;
}

// A ray that starts inside a box is Bullet's to answer.
TEST(RaycastShapesOrder, ARayFromInsideAShapeIsBullets) {
    Fixture box = single(new btBoxShape(btVector3(2, 2, 2)), tilted);
    btAlignedObjectArray<btCollisionObject*> list;
    list.push_back(box.object.get());
    RaycastShapes shapes;
    shapes.prepare(list);
    raycastAnswered = 1;
    RaycastShapes::Counts counts;
    shapes.setCounting(&counts);
    const btVector3 from(0.2f, 0.3f, 0.1f), to(9000, 4000, 100);
    const Hit bullet = bulletRay(from, to, *box.object);
    const Hit exact = exactRay(shapes, from, to, {box.object.get()});
    EXPECT_EQ(counts.handedOver, 1);
    EXPECT_EQ(exact.hit, bullet.hit);
    EXPECT_EQ(exact.fraction, bullet.fraction);
}

// Hull planes are kept from one prepare to the next; a hull changed in
// place (its points, margin or scaling) must get planes of its new form,
// else rays that reach only its new part would be passed over.
TEST(RaycastShapesKept, AHullChangedInPlaceGetsNewPlanes) {
    const struct {
        const char* name;
        void (*change)(btConvexHullShape&);
    } changes[] = {
        {"points moved",
         [](btConvexHullShape& hull) {
             for (int i = 0; i < hull.getNumPoints(); ++i) hull.getUnscaledPoints()[i] *= 2;
             hull.recalcLocalAabb();
         }},
        {"margin widened", [](btConvexHullShape& hull) { hull.setMargin(0.6f); }},
        {"scaled", [](btConvexHullShape& hull) { hull.setLocalScaling(btVector3(2, 1.5f, 2)); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        btConvexHullShape* hull = hullOf(wedge(), 0.01f);
        Fixture f = single(hull, tilted);
        btAlignedObjectArray<btCollisionObject*> list;
        list.push_back(f.object.get());
        RaycastShapes shapes;
        shapes.prepare(list);
        c.change(*hull);
        shapes.prepare(list);
        int mismatched = 0, hits = 0;
        forEachRay(4, [&](const btVector3& from, const btVector3& to) {
            const Hit bullet = bulletRay(from, to, *f.object);
            if (bullet.hit && !onTheShape(bullet, from, to, *f.object)) return;
            const Hit exact = exactRay(shapes, from, to, {f.object.get()});
            hits += bullet.hit;
            mismatched += exact.hit != bullet.hit || (bullet.hit && exact.fraction != bullet.fraction);
        });
        EXPECT_GT(hits, 100);
        EXPECT_EQ(mismatched, 0);
    }
}
