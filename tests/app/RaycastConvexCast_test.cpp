// The direct convex cast against Bullet's own single-object ray test: the
// same hit or miss, fraction and normal to the bit, over fans of rays at
// boxes and hulls (edges and misses included), with and without a closer
// hit already found; shapes of other kinds go to Bullet's test itself.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "app/RaycastConvexCast.h"

namespace {

// What one ray test left in its callback. On a miss the fraction is still the limit passed in,
// object is null and normal holds no meaningful value.
struct Answer {
    bool hit;
    btScalar fraction;
    btVector3 normal;
    const btCollisionObject* object;
};

// limit: the closest fraction found before (1 = none).
template <typename Test>
Answer answer(Test test, const btVector3& from, const btVector3& to, btScalar limit) {
    btCollisionWorld::ClosestRayResultCallback result(from, to);
    // Lowering the fraction makes the callback behave as if a closer hit were known, so only hits
    // nearer than limit are recorded. hasHit() looks at the stored object, not the fraction, so
    // the limit alone doesn't count as a hit.
    result.m_closestHitFraction = limit;
    test(btTransform(btMatrix3x3::getIdentity(), from), btTransform(btMatrix3x3::getIdentity(), to), result);
    return Answer{result.hasHit(), result.m_closestHitFraction, result.m_hitNormalWorld, result.m_collisionObject};
}

struct CastCase {
    const char* name;
    // A factory rather than a shape, so each test run builds and owns its own; the lambdas in the
    // table capture nothing and therefore convert to this pointer type.
    std::shared_ptr<btCollisionShape> (*make)();
    btTransform transform;
    // Half the width of the square of ray targets, which is centred on the world origin and not on
    // the shape's transform.
    btScalar reach;
};
void PrintTo(const CastCase& c, std::ostream* os) { *os << c.name; }

std::shared_ptr<btCollisionShape> hull(btScalar margin) {
    auto shape = std::make_shared<btConvexHullShape>();
    const btVector3 points[] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1},       {-1, 0, 1},
                                {-0.6f, 1.2f, -0.8f}, {0.6f, 1.2f, -0.8f}, {0, 0.9f, 1}};
    // false puts off the bounds update for each point; the single recalcLocalAabb() after the loop
    // covers all seven.
    for (const btVector3& p : points) shape->addPoint(p, false);
    shape->recalcLocalAabb();
    shape->setMargin(margin);
    return shape;
}

// Must stay defined above castCases, which copies it during static initialisation in order of
// definition.
const btTransform tilted(btQuaternion(btVector3(1, 2, 0.5f).normalized(), 0.6f), btVector3(0.3f, 0.5f, -0.2f));

// The names carry meaning: the test expects a direct cast unless the name contains "cylinder", and
// the suite builds test names from their letters and digits, which must stay unique.
const CastCase castCases[] = {
    {"box", [] { return std::shared_ptr<btCollisionShape>(new btBoxShape(btVector3(1, 0.5f, 2))); }, tilted, 3},
    {"ground box", [] { return std::shared_ptr<btCollisionShape>(new btBoxShape(btVector3(1000, 20, 1000))); },
     btTransform(btQuaternion::getIdentity(), btVector3(0, -20, 0)), 40},
    {"thin rail", [] { return std::shared_ptr<btCollisionShape>(new btBoxShape(btVector3(0.075f, 0.15f, 5))); },
     tilted, 1},
    {"hull", [] { return hull(0.01f); }, tilted, 2},
    {"hull, wide margin", [] { return hull(0.3f); }, btTransform::getIdentity(), 2.5f},
    {"cylinder (Bullet's test)", [] { return std::shared_ptr<btCollisionShape>(new btCylinderShape(btVector3(1, 1.5f, 1))); },
     tilted, 2},
};

class RaycastConvexCastTest : public testing::TestWithParam<CastCase> {};

}  // namespace

TEST_P(RaycastConvexCastTest, GivesBulletsRayTestToTheBit) {
    const std::shared_ptr<btCollisionShape> shape = GetParam().make();
    btCollisionObject object;
    object.setCollisionShape(shape.get());
    object.setWorldTransform(GetParam().transform);
    const RaycastConvexCast caster;
    const btVector3 eyes[] = {{0, 3, -25}, {14, 9, 6}, {-6, 0.4f, 18}, {0.5f, 30, 0.2f}};
    const int steps = 31;
    int hits = 0, rays = 0;
    for (const btVector3& eye : eyes)
        for (int i = 0; i < steps; ++i)
            for (int j = 0; j < steps; ++j) {
                const btVector3 forward = (-eye).normalized();
                // The cross product would vanish if forward were parallel to the hint vector. The
                // last eye looks almost straight down, and its small x and z offsets keep the two
                // apart.
                const btVector3 side = forward.cross(btVector3(0, 1, 0.01f)).normalized();
                const btVector3 up = side.cross(forward);
                const btScalar reach = GetParam().reach;
                // Maps i and j from 0..30 to -1..1: with reach 3, i = 0 gives -3, i = 15 gives 0
                // and i = 30 gives 3, in steps of 0.2.
                const btVector3 target = reach * (2 * btScalar(i) / (steps - 1) - 1) * side +
                                         reach * (2 * btScalar(j) / (steps - 1) - 1) * up;
                const btVector3 from = eye, to = eye + (target - eye).normalized() * 10000;
                // The segment is 10000 long, so 0.0015 stands for a hit already found 15 units
                // from the eye: nearer surfaces must still be reported and farther ones refused.
                // The limit 1 accepts a hit anywhere on the segment.
                for (const btScalar limit : {btScalar(1), btScalar(0.0015)}) {
                    SCOPED_TRACE(testing::Message() << "to " << to.x() << " " << to.y() << " " << to.z()
                                                    << ", closest so far " << limit);
                    const Answer bullet = answer(
                        [&](const btTransform& f, const btTransform& t, btCollisionWorld::RayResultCallback& r) {
                            btCollisionWorld::rayTestSingle(f, t, &object, shape.get(), object.getWorldTransform(), r);
                        },
                        from, to, limit);
                    const Answer direct = answer(
                        [&](const btTransform& f, const btTransform& t, btCollisionWorld::RayResultCallback& r) {
                            caster.cast(f, t, &object, shape.get(), object.getWorldTransform(), r);
                        },
                        from, to, limit);
                    ++rays;
                    hits += bullet.hit;
                    // Fatal checks, because one systematic difference could otherwise be reported
                    // for each of 4 * 31 * 31 * 2 = 7688 rays. Equality is exact on purpose; a
                    // tolerance would hide a differing last bit.
                    ASSERT_EQ(direct.hit, bullet.hit);
                    if (!bullet.hit) continue;
                    ASSERT_EQ(direct.object, bullet.object);
                    ASSERT_EQ(direct.fraction, bullet.fraction);
                    ASSERT_EQ(direct.normal.x(), bullet.normal.x());
                    ASSERT_EQ(direct.normal.y(), bullet.normal.y());
                    ASSERT_EQ(direct.normal.z(), bullet.normal.z());
                }
            }
    EXPECT_GT(hits, rays / 20);  // the fans reach the shape
    // Some rays have to miss as well, or agreement on misses would go untested.
    EXPECT_LT(hits, rays);
    EXPECT_EQ(RaycastConvexCast::direct(shape.get()), std::string(GetParam().name).find("cylinder") == std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Shapes, RaycastConvexCastTest, testing::ValuesIn(castCases),
                         [](const testing::TestParamInfo<CastCase>& info) {
                             std::string name;
                             // Test names may hold only letters, digits and underscores, so "hull,
                             // wide margin" becomes "hullwidemargin". The cast matters because
                             // isalnum is undefined for negative char values.
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// Segments Bullet cannot follow (an end at infinity or NaN, ends so far
// apart that their sums overflow) get Bullet's own answer, bit for bit.
TEST(RaycastConvexCast, SegmentsWithoutFiniteSumsGetBulletsAnswer) {
    const std::shared_ptr<btCollisionShape> shapes[] = {
        std::shared_ptr<btCollisionShape>(new btBoxShape(btVector3(1, 0.5f, 2))), hull(0.01f)};
    // Just under the largest float, about 3.4e38: each end is finite, but the distance from -huge
    // to huge is 6e38 and overflows to infinity when btScalar is float.
    const btScalar huge = btScalar(3e38);
    const struct {
        btVector3 from, to;
    } segments[] = {{{0, 3, -25}, {HUGE_VALF, 0, 0}},
                    {{0, 3, -25}, {0, std::nanf(""), 10}},
                    {{-huge, 0.2f, 0.1f}, {huge, 0.2f, 0.1f}},
                    {{0.1f, -huge, 0}, {0.1f, huge, huge}}};
    const RaycastConvexCast caster;
    // NaN never equals itself, so two NaN results need their own clause to count as the same
    // answer; equal infinities already pass ==.
    auto same = [](btScalar a, btScalar b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    for (const auto& shape : shapes)
        for (const auto& s : segments) {
            SCOPED_TRACE(testing::Message() << shape->getName() << " from " << s.from.x() << " " << s.from.y()
                                            << " to " << s.to.x() << " " << s.to.y() << " " << s.to.z());
            btCollisionObject object;
            object.setCollisionShape(shape.get());
            object.setWorldTransform(tilted);
            const Answer bullet = answer(
                [&](const btTransform& f, const btTransform& t, btCollisionWorld::RayResultCallback& r) {
                    btCollisionWorld::rayTestSingle(f, t, &object, shape.get(), object.getWorldTransform(), r);
                },
                s.from, s.to, 1);
            const Answer direct = answer(
                [&](const btTransform& f, const btTransform& t, btCollisionWorld::RayResultCallback& r) {
                    caster.cast(f, t, &object, shape.get(), object.getWorldTransform(), r);
                },
                s.from, s.to, 1);
            // Non-fatal checks let all eight pairs of shape and segment report their result in one
            // run.
            EXPECT_EQ(direct.hit, bullet.hit);
            EXPECT_TRUE(same(direct.fraction, bullet.fraction));
            if (!bullet.hit) continue;  // the normal is left unset
            for (int a = 0; a < 3; ++a) EXPECT_TRUE(same(direct.normal[a], bullet.normal[a]));
        }
}
