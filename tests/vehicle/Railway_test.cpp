// The scene's track: its polyline and frame, the closed double-track rails,
// and the rail boxes as static objects of a world.
#include "vehicle/Railway.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <gtest/gtest.h>

#include <memory>
#include <cstdio>
#include <set>

#include "SceneBuildWorld.h"
#include "vehicle/btRailwayCompoundShape.h"

namespace {

using vehicle_test::SceneBuildWorld;

TEST(Railway, TrackPolyline) {
    const btAlignedObjectArray<btVector3> points = trackPolyline();
    ASSERT_EQ(points.size(), 58);
    EXPECT_NEAR_VEC(points[0], btVector3(539, 0, 294), 1e-4f);
    for (int i = 0; i < points.size(); ++i) EXPECT_EQ(points[i].y(), 0) << i;
    // The four straights: 294 along x at the ends, 588 along z at the sides
    // (the last one is left to closing the loop).
    struct Straight {
        int from, to;
        btVector3 step;
    };
    const Straight straights[] = {
        {13, 14, btVector3(-294, 0, 0)},
        {28, 29, btVector3(0, 0, -588)},
        {42, 43, btVector3(294, 0, 0)},
        {57, 0, btVector3(0, 0, 588)},
    };
    for (const Straight& s : straights) {
        SCOPED_TRACE(s.from);
        EXPECT_NEAR_VEC(points[s.to] - points[s.from], s.step, 1e-3f);
    }
    // Every other step is a chord of an arc of radius 392 (54 per turn).
    const btScalar chord = 2 * 392 * btSin(SIMD_PI / 54);
    int chords = 0;
    for (int i = 0; i + 1 < points.size(); ++i) {
        if (i == 13 || i == 28 || i == 42) continue;
        EXPECT_NEAR(points[i].distance(points[i + 1]), chord, 1e-3f) << i;
        ++chords;
    }
    EXPECT_EQ(chords, 54);
}

TEST(Railway, TrackTransformTurnsAboutTheVertical) {
    const btTransform t = trackTransform();
    EXPECT_NEAR_VEC(t.getOrigin(), btVector3(0, 0, 0), 0);
    const btQuaternion q = t.getRotation();
    EXPECT_NEAR(q.getAngle(), 0.7112216f, 1e-5f);
    EXPECT_NEAR_VEC(q.getAxis() * (q.getAxis().y() < 0 ? 1 : -1), btVector3(0, -1, 0), 1e-5f);
    EXPECT_NEAR(q.y(), btSin(btScalar(-0.35561082)), 1e-6f);
    EXPECT_NEAR(-40.75f, btDegrees(btAtan2(t.getBasis()[0][2], t.getBasis()[0][0])), 1e-3f);
}

// The scene's railway, closed, as a compound.
struct ClosedTrack {
    std::unique_ptr<btRailwayCompoundShape> railway{
        new btRailwayCompoundShape(1.5f, 0.075f, 0.15f, 1.125f, 2, 50, 0.01f)};
    std::set<btCollisionShape*> boxes;
    ClosedTrack() {
        const btAlignedObjectArray<btVector3> points = trackPolyline();
        railway->addPoints(&points[0], points.size());
        railway->closeLoop();
        for (int i = 0; i < railway->getNumChildShapes(); ++i) boxes.insert(railway->getChildShape(i));
    }
    ~ClosedTrack() {
        railway.reset();
        for (btCollisionShape* box : boxes) delete box;
    }
};

TEST(Railway, ClosedLoopHasFourRailsPerSegmentWithinTheRailHeight) {
    ClosedTrack track;
    btRailwayCompoundShape& r = *track.railway;
    // 57 segments along the points plus the closing one, two tracks each.
    ASSERT_EQ(r.getNumChildShapes(), 58 * 4);
    for (int i = 0; i < r.getNumChildShapes(); ++i) {
        btVector3 low, high;
        r.getChildShape(i)->getAabb(r.getChildTransform(i), low, high);
        EXPECT_NEAR(low.y(), 0, 1e-4f) << i;
        EXPECT_NEAR(high.y(), 0.3f, 1e-4f) << i;
    }
    // Per segment the four rails run 1.5 either side of the two track centre
    // lines, 2.625 either side of the polyline.
    const btAlignedObjectArray<btVector3> points = trackPolyline();
    for (int s = 0; s < 58; ++s) {
        const btVector3 a = points[s];
        const btVector3 b = points[(s + 1) % 58];
        const btVector3 middle = (a + b) / 2;
        const btVector3 lateral = btVector3(0, 1, 0).cross(b - a).normalized();
        const btScalar expected[4] = {4.125f, 1.125f, -1.125f, -4.125f};
        for (int k = 0; k < 4; ++k) {
            const btVector3 centre = r.getChildTransform(4 * s + k).getOrigin() - btVector3(0, 0.15f, 0);
            SCOPED_TRACE(testing::Message() << "segment " << s << " rail " << k);
            EXPECT_NEAR(btFabs((centre - middle).dot(lateral)), btFabs(expected[k]), 0.05f);
        }
    }
    // The closing segment ends square to the first frame: its outer rail ends
    // where the first segment's outer rail starts.
    const btTransform firstRail = r.getChildTransform(0);
    const btTransform lastRail = r.getChildTransform(57 * 4);
    const btScalar firstHalf = static_cast<btBoxShape*>(r.getChildShape(0))->getHalfExtentsWithMargin().z();
    const btScalar lastHalf = static_cast<btBoxShape*>(r.getChildShape(57 * 4))->getHalfExtentsWithMargin().z();
    EXPECT_NEAR_VEC(lastRail.getOrigin() + lastRail.getBasis().getColumn(2) * lastHalf,
                    firstRail.getOrigin() - firstRail.getBasis().getColumn(2) * firstHalf, 0.01f);
    // Equal straights and equal arc chords share their boxes.
    EXPECT_EQ(r.numOfCreatedDifferentBoxShapes, int(track.boxes.size()));
    EXPECT_LE(r.numOfCreatedDifferentBoxShapes, 24);
}

struct FilterCase {
    short group, mask;
    short expectedGroup, expectedMask;
};

TEST(Railway, StaticChildObjectsTakeTheChildShapesAndTheStaticFilter) {
    btBoxShape box(btVector3(1, 2, 3));
    btCompoundShape compound;
    compound.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(1, 0, 0)), &box);
    compound.addChildShape(btTransform(btQuaternion(btVector3(0, 1, 0), SIMD_HALF_PI), btVector3(0, 0, 5)), &box);
    const btTransform placement(btQuaternion(btVector3(0, 1, 0), SIMD_HALF_PI), btVector3(10, 0, 0));
    const FilterCase cases[] = {
        {-1, -1, 2, -3},
        {4, 7, 6, 5},
        {1, -1, 3, -3},
        {-1, 6, 2, 4},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.group << ", " << c.mask);
        SceneBuildWorld w(false);
        btAlignedObjectArray<btCollisionObject*> objects =
            createStaticChildObjects(w.physics.world(), placement, &compound, 0.25f, 0.1f, c.group, c.mask);
        ASSERT_EQ(objects.size(), 2);
        ASSERT_EQ(w.physics.world()->getNumCollisionObjects(), 2);
        for (int i = 0; i < 2; ++i) {
            btCollisionObject* o = objects[i];
            EXPECT_EQ(o->getCollisionShape(), &box);
            EXPECT_TRUE(o->isStaticObject());
            EXPECT_FLOAT_EQ(o->getFriction(), 0.25f);
            EXPECT_FLOAT_EQ(o->getRestitution(), 0.1f);
            EXPECT_EQ(o->getBroadphaseHandle()->m_collisionFilterGroup, c.expectedGroup);
            EXPECT_EQ(o->getBroadphaseHandle()->m_collisionFilterMask, c.expectedMask);
            const btTransform expected = placement * compound.getChildTransform(i);
            EXPECT_NEAR_VEC(o->getWorldTransform().getOrigin(), expected.getOrigin(), 1e-5f);
            EXPECT_NEAR_VEC(o->getWorldTransform().getBasis().getColumn(2), expected.getBasis().getColumn(2), 1e-6f);
        }
        EXPECT_NEAR_VEC(objects[0]->getWorldTransform().getOrigin(), btVector3(10, 0, -1), 1e-5f);
        // The world's objects are released by the fixture; the shape is ours.
        for (int i = 0; i < objects.size(); ++i) objects[i]->setCollisionShape(new btBoxShape(btVector3(1, 1, 1)));
    }
    // Without a world the objects are made but added nowhere.
    btAlignedObjectArray<btCollisionObject*> loose =
        createStaticChildObjects(nullptr, placement, &compound, 0.25f, 0, -1, -1);
    EXPECT_EQ(loose.size(), 2);
    for (int i = 0; i < loose.size(); ++i) delete loose[i];
    EXPECT_EQ(createStaticChildObjects(nullptr, placement, nullptr, 0.25f, 0, -1, -1).size(), 0);
}

TEST(Railway, SubdividedPolylinesKeepTheirPointsAndSplitEvenly) {
    btAlignedObjectArray<btVector3> square;
    square.push_back(btVector3(0, 0, 0));
    square.push_back(btVector3(0, 0, 25));
    square.push_back(btVector3(10, 0, 25));
    struct Case {
        btScalar maxLength;
        bool closed;
        int count;
    };
    // 25 -> 3 parts, 10 -> 1, the closing 26.9 -> 3.
    const Case cases[] = {{10, false, 5}, {10, true, 7}, {0, true, 3}, {100, true, 3}, {5, false, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maxLength << (c.closed ? " closed" : " open"));
        const btAlignedObjectArray<btVector3> points = subdividePolyline(square, c.maxLength, c.closed);
        ASSERT_EQ(points.size(), c.count);
        EXPECT_NEAR_VEC(points[0], square[0], 0);
        if (c.maxLength <= 0) continue;
        for (int i = 0; i + 1 < points.size(); ++i) EXPECT_LE(points[i].distance(points[i + 1]), c.maxLength + 1e-4f);
        if (c.closed) {
            EXPECT_LE(points[points.size() - 1].distance(points[0]), c.maxLength + 1e-4f);
        }
    }
    const btAlignedObjectArray<btVector3> thirds = subdividePolyline(square, 10, false);
    EXPECT_NEAR_VEC(thirds[1], btVector3(0, 0, 25.0f / 3), 1e-5f);
    EXPECT_NEAR_VEC(thirds[3], square[1], 0);
    EXPECT_NEAR_VEC(thirds[4], square[2], 0);
    btAlignedObjectArray<btVector3> none;
    EXPECT_EQ(subdividePolyline(none, 10, true).size(), 0);
}

// The rails' course is smooth: neighbouring pieces (the closing one too)
// meet at under 1.5 degrees, where the polyline's chords kinked by 6.7; it
// stays within the sagitta of those chords (0.66) of the polyline and keeps
// the straight at x = 539 where the trains start.
TEST(Railway, RailCourseFollowsTheArcsInShortPiecesWithoutKinks) {
    const btAlignedObjectArray<btVector3> course = railCourse(maxRailLength);
    const btAlignedObjectArray<btVector3> line = trackPolyline();
    ASSERT_GT(course.size(), 4 * 62);
    EXPECT_NEAR_VEC(course[0], btVector3(539, 0, 294), 1e-4f);
    btScalar sharpest = 0, longest = 0, farthest = 0;
    const int n = course.size();
    for (int i = 0; i < n; ++i) {
        const btVector3 a = course[i], b = course[(i + 1) % n], c = course[(i + 2) % n];
        longest = btMax(longest, a.distance(b));
        sharpest = btMax(sharpest, btDegrees((b - a).angle(c - b)));
        // Distance from the polyline (its closed loop).
        btScalar nearest = BT_LARGE_FLOAT;
        for (int j = 0; j < line.size(); ++j) {
            const btVector3 p = line[j], q = line[(j + 1) % line.size()];
            const btScalar t = btClamped((a - p).dot(q - p) / (q - p).length2(), btScalar(0), btScalar(1));
            nearest = btMin(nearest, a.distance(p + t * (q - p)));
        }
        farthest = btMax(farthest, nearest);
        EXPECT_EQ(a.y(), 0);
        if (btFabs(a.z()) <= 294) {
            EXPECT_NEAR(btFabs(a.x()), 539, 1e-3f) << i;
        }
    }
    std::printf("course: %d points, sharpest joint %.2f deg, longest piece %.2f, at most %.3f from the polyline\n", n,
                sharpest, longest, farthest);
    EXPECT_LT(sharpest, 1.5f);
    EXPECT_LE(longest, maxRailLength + 1e-3f);
    EXPECT_LT(farthest, 0.7f);
    EXPECT_GT(farthest, 0.6f) << "the course follows the arcs, not the chords";
}

// Guards against rails so long that Bullet's wheel-on-box collision fails:
// the laid railway uses boxes of at most maxRailLength.
TEST(Railway, BuildRailwayLaysShortStaticRailsAroundTheTrack) {
    SceneBuildWorld w(false);
    btAlignedObjectArray<btCollisionObject*> rails = buildRailway(w.physics.world(), nullptr);
    const int segments = railCourse(maxRailLength).size();
    EXPECT_GT(segments, 58 * 4);
    ASSERT_EQ(rails.size(), segments * 4);
    EXPECT_EQ(w.physics.world()->getNumCollisionObjects(), rails.size());
    std::set<const btCollisionShape*> shapes;
    const btTransform toTrack = trackTransform().inverse();
    for (int i = 0; i < rails.size(); ++i) {
        const btCollisionObject* rail = rails[i];
        shapes.insert(rail->getCollisionShape());
        EXPECT_TRUE(rail->isStaticObject());
        EXPECT_FLOAT_EQ(rail->getFriction(), 0.25f);
        EXPECT_FLOAT_EQ(rail->getRestitution(), 0);
        EXPECT_EQ(rail->getBroadphaseHandle()->m_collisionFilterGroup, 2);
        EXPECT_EQ(rail->getBroadphaseHandle()->m_collisionFilterMask, -3);
        const btVector3 half = static_cast<const btBoxShape*>(rail->getCollisionShape())->getHalfExtentsWithMargin();
        // Outer rails at the arc corners are a little longer.
        EXPECT_LE(2 * half.z(), maxRailLength + 0.5f);
        btVector3 low, high;
        rail->getCollisionShape()->getAabb(toTrack * rail->getWorldTransform(), low, high);
        EXPECT_NEAR(low.y(), 0, 1e-4f);
        EXPECT_NEAR(high.y(), 0.3f, 1e-4f);
    }
    // Equal pieces share their boxes.
    EXPECT_LE(shapes.size(), 40u);
    // The closing piece's outer rail lies along the straight at
    // x = 539 + 2.625 + 1.5 of the track frame, turned into the world by the
    // track transform, and ends at the first point.
    const btVector3 outer = toTrack * rails[rails.size() - 4]->getWorldTransform().getOrigin();
    EXPECT_NEAR(outer.x(), 543.125f, 0.01f);
    EXPECT_NEAR(outer.z(), 294 - maxRailLength / 2, 0.5f);
}

}  // namespace
