// Rail boxes from track polylines: placement per track count, box reuse,
// skipped points, closing a loop, and graphics without a drawer.
#include "vehicle/btRailwayCompoundShape.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "support/PhysicsWorld.h"

namespace {

// Owns the compound and, after it, the rail boxes it does not own.
struct Railway {
    std::unique_ptr<btRailwayCompoundShape> shape;

    explicit Railway(unsigned short numTracks = 2)
        : shape(new btRailwayCompoundShape(1.5f, 0.075f, 0.15f, 1.125f, numTracks, 50, 0.01f)) {}
    ~Railway() {
        // One box usually serves several children, so a set keeps it from being deleted twice.
        // Both the box list and the children are searched, and the compound goes first because it
        // still points at the boxes.
        std::set<btCollisionShape*> boxes;
        for (int i = 0; i < shape->boxShapes.size(); ++i) boxes.insert(shape->boxShapes[i]);
        for (int i = 0; i < shape->getNumChildShapes(); ++i) boxes.insert(shape->getChildShape(i));
        shape.reset();
        for (btCollisionShape* box : boxes) delete box;
    }

    void add(const std::vector<btVector3>& points) { shape->addPoints(points.data(), int(points.size())); }
    btRailwayCompoundShape* operator->() { return shape.get(); }

    btVector3 halfExtents(int child) const {
        // The cast holds because the children are rail boxes. btBoxShape stores its extents
        // reduced by the collision margin, so the margin is added back to compare with the full
        // rail size.
        return static_cast<const btBoxShape*>(shape->getChildShape(child))->getHalfExtentsWithMargin();
    }
    // Returns the lateral rail positions in child order, which the track-count cases compare
    // element by element.
    std::vector<float> railXs() const {
        std::vector<float> xs;
        for (int i = 0; i < shape->getNumChildShapes(); ++i) xs.push_back(shape->getChildTransform(i).getOrigin().x());
        return xs;
    }
};

TEST(btRailwayCompoundShape, TwoPointsTenApartMakeFourRailsOnOneBox) {
    Railway r;
    r.add({btVector3(0, 0, 0), btVector3(0, 0, 10)});
    ASSERT_EQ(r->getNumChildShapes(), 4);
    // Track at +2.625 (right rail, then left), then the track at -2.625.
    const float xs[4] = {4.125f, 1.125f, -1.125f, -4.125f};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR_VEC(r.halfExtents(i), btVector3(0.075f, 0.15f, 5), 1e-5f);
        // Track centres at 2.625 and -2.625 with rails 1.5 to either side give the four X values.
        // Y is the rail's half height, so its underside rests on the track line, and Z is the
        // middle of the segment.
        EXPECT_NEAR_VEC(r->getChildTransform(i).getOrigin(), btVector3(xs[i], 0.15f, 5), 1e-5f);
        EXPECT_NEAR_VEC(r->getChildTransform(i).getBasis().getColumn(2), btVector3(0, 0, 1), 1e-6f);
        // The four rails have equal length on a straight segment, so one box is shared and the
        // children differ by transform.
        EXPECT_EQ(r->getChildShape(i), r->getChildShape(0));
    }
    EXPECT_EQ(r->numOfCreatedDifferentBoxShapes, 1);
    EXPECT_EQ(r->boxShapes.size(), 1);
    EXPECT_STREQ(r->getName(), "btRailwayCompoundShape");
    EXPECT_NEAR_VEC(r->currentFrame.getOrigin(), btVector3(0, 0, 10), 0);
    EXPECT_NEAR_VEC(r->startFrame.getOrigin(), btVector3(0, 0, 0), 0);
}

// The expected positions follow the order in which tracks are added: an odd count begins with the
// middle track, and further tracks come in pairs, positive side first. With three tracks the
// centres are 0, 5.25 and -5.25.
struct TrackCountCase {
    unsigned short numTracks;
    std::vector<float> railXs;  // in child order
};

TEST(btRailwayCompoundShape, TracksLieSideBySide) {
    // Track centre lines 5.25 apart; rails 1.5 either side of them.
    const TrackCountCase cases[] = {
        {1, {1.5f, -1.5f}},
        {2, {4.125f, 1.125f, -1.125f, -4.125f}},
        {3, {1.5f, -1.5f, 6.75f, 3.75f, -3.75f, -6.75f}},
        {4, {4.125f, 1.125f, -1.125f, -4.125f, 9.375f, 6.375f, -6.375f, -9.375f}},
        {0, {}},
    };
    for (const TrackCountCase& c : cases) {
        SCOPED_TRACE(c.numTracks);
        Railway r(c.numTracks);
        r.add({btVector3(0, 0, 0), btVector3(0, 0, 10)});
        const std::vector<float> xs = r.railXs();
        ASSERT_EQ(xs.size(), c.railXs.size());
        for (size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], c.railXs[i], 1e-5f) << i;
        // With zero tracks no rail is placed, so no box may be created either.
        EXPECT_EQ(r->numOfCreatedDifferentBoxShapes, c.numTracks ? 1 : 0);
    }
}

TEST(btRailwayCompoundShape, PointsCloserThanATenthAreSkipped) {
    Railway r;
    // The last two points are each 0.05 from the end at z = 10, below the limit of 0.1, so they
    // add no rails.
    r.add({btVector3(0, 0, 0), btVector3(0, 0, 10), btVector3(0, 0, 10.05f), btVector3(0.05f, 0, 10)});
    EXPECT_EQ(r->getNumChildShapes(), 4);
    // Skipped points leave the current frame where it was; the zero tolerance would show even a
    // small drift.
    EXPECT_NEAR_VEC(r->currentFrame.getOrigin(), btVector3(0, 0, 10), 0);
    // A single point only places the start.
    Railway single;
    single.add({btVector3(3, 0, 4)});
    EXPECT_EQ(single->getNumChildShapes(), 0);
    EXPECT_NEAR_VEC(single->currentFrame.getOrigin(), btVector3(3, 0, 4), 0);
    // A null array is ignored even with a count of 3, as is a count of zero.
    single->addPoints(nullptr, 3);
    single->addPoints(nullptr, 0);
    EXPECT_EQ(single->getNumChildShapes(), 0);
}

TEST(btRailwayCompoundShape, LaterCallsContinueTheLine) {
    Railway r;
    r.add({btVector3(0, 0, 0), btVector3(0, 0, 10)});
    // A single point is enough here because the line already has a current frame; it adds a
    // segment from z = 10 to z = 20.
    r.add({btVector3(0, 0, 20)});
    EXPECT_EQ(r->getNumChildShapes(), 8);
    EXPECT_NEAR_VEC(r->startFrame.getOrigin(), btVector3(0, 0, 0), 0);
    // Child 7 is the last rail of the second segment: the left rail of the track at -2.625,
    // centred at z = 15. Its length matches the first segment's, so the existing box is reused.
    EXPECT_NEAR_VEC(r->getChildTransform(7).getOrigin(), btVector3(-4.125f, 0.15f, 15), 1e-5f);
    EXPECT_EQ(r->numOfCreatedDifferentBoxShapes, 1);
}

TEST(btRailwayCompoundShape, FrameForDirectionPointsItsZAxisAlongIt) {
    const btVector3 directions[] = {btVector3(0, 0, 1), btVector3(1, 0, 0),   btVector3(0, 0, -1), btVector3(-3, 0, 4),
                                    btVector3(0, 1, 1), btVector3(2, -1, -2), btVector3(0, 0, 0)};
    for (const btVector3& d : directions) {
        SCOPED_TRACE(testing::Message() << d.x() << ", " << d.y() << ", " << d.z());
        const btMatrix3x3 basis(btRailwayCompoundShape::rotationForDirection(d));
        // The zero vector cannot be normalised, so it is expected to yield the +Z direction
        // instead of NaN values.
        const btVector3 expected = d.length2() > 0 ? d.normalized() : btVector3(0, 0, 1);
        EXPECT_NEAR_VEC(basis.getColumn(2), expected, 1e-6f);
        // The lateral axis stays horizontal.
        EXPECT_NEAR(basis.getColumn(0).y(), 0, 1e-6f);
    }
}

TEST(btRailwayCompoundShape, ClosingASquareEndsSquareToTheFirstFrame) {
    Railway r;
    r.add({btVector3(0, 0, 0), btVector3(0, 0, 20), btVector3(20, 0, 20), btVector3(20, 0, 0)});
    // Four points make three segments of four rails. The closing side is still open, so its rails
    // will start at child 12.
    ASSERT_EQ(r->getNumChildShapes(), 12);
    r->closeLoop();
    ASSERT_EQ(r->getNumChildShapes(), 16);
    // The last segment runs back to the first point; its outer rail's end
    // meets the first segment's outer rail start at x = 4.125, z = 0.
    const btTransform last = r->getChildTransform(12);
    const btVector3 half = r.halfExtents(12);
    // A box is centred on its rail, so half its length along its own Z axis leads from the centre
    // to the far end.
    const btVector3 end = last.getOrigin() + last.getBasis().getColumn(2) * half.z();
    // The closing segment runs along -X, so an end square to its own direction would put this
    // outer rail at z = 4.125. Ending on the first frame, whose lateral axis is X, brings it to z
    // = 0.
    EXPECT_NEAR(end.z(), 0, 0.2f);
    EXPECT_NEAR_VEC(r->currentFrame.getOrigin(), btVector3(0, 0, 0), 0);
    // Already closed: nothing more.
    r->closeLoop();
    EXPECT_EQ(r->getNumChildShapes(), 16);
}

TEST(btRailwayCompoundShape, CloseLoopAddsNothingWhenClosedOrTooSmall) {
    Railway closed;
    // The last point repeats the first, so the third segment already returns to the start and
    // closeLoop has no gap to fill.
    closed.add({btVector3(0, 0, 0), btVector3(0, 0, 20), btVector3(20, 0, 20), btVector3(0, 0, 0)});
    const int children = closed->getNumChildShapes();
    EXPECT_EQ(children, 12);
    closed->closeLoop();
    EXPECT_EQ(closed->getNumChildShapes(), children);

    // One track, one segment: two children, too few to close.
    Railway small(1);
    small.add({btVector3(0, 0, 0), btVector3(0, 0, 20)});
    ASSERT_EQ(small->getNumChildShapes(), 2);
    small->closeLoop();
    EXPECT_EQ(small->getNumChildShapes(), 2);

    Railway empty;
    // Without points there is no segment to close, and the call must leave the compound empty.
    empty->closeLoop();
    EXPECT_EQ(empty->getNumChildShapes(), 0);
}

TEST(btRailwayCompoundShape, EqualSegmentsReuseTheirBoxes) {
    // Twenty equal chords of a circle of radius 100.
    std::vector<btVector3> arc;
    for (int i = 0; i <= 20; ++i) {
        // A step of 0.05 radians at radius 100 gives a chord of 2 * 100 * sin(0.025), about 5, so
        // the points are well beyond the skipping distance.
        const btScalar a = btScalar(i) * 0.05f;
        arc.push_back(btVector3(100 * btCos(a), 0, 100 * btSin(a)));
    }
    Railway r;
    r.add(arc);
    // Twenty segments with four rails give 80 children.
    EXPECT_EQ(r->getNumChildShapes(), 80);
    // The first segment starts square; every later one has the same four
    // rail lengths (outer to inner).
    EXPECT_LE(r->numOfCreatedDifferentBoxShapes, 5);
    EXPECT_EQ(r->numOfCreatedDifferentBoxShapes, r->boxShapes.size());
    std::set<const btCollisionShape*> used;
    for (int i = 0; i < r->getNumChildShapes(); ++i) used.insert(r->getChildShape(i));
    // The boxes in use match the number created, so none was made and then left without a child.
    EXPECT_EQ(int(used.size()), r->numOfCreatedDifferentBoxShapes);

    // With no search at all, every rail needs its own box unless the left one
    // matches the right one.
    Railway noSearch;
    // The depth has to be set before points are added, since boxes are chosen while the segments
    // are built.
    noSearch->shapeSearchDepth = 0;
    noSearch.add(arc);
    // The bound stays well under the 80 rails because a left rail may still share the box of its
    // right one.
    EXPECT_GT(noSearch->numOfCreatedDifferentBoxShapes, 20);
}

TEST(btRailwayCompoundShape, RisingTrackTiltsTheRails) {
    Railway r(1);
    r.add({btVector3(0, 0, 0), btVector3(0, 3, 4)});
    ASSERT_EQ(r->getNumChildShapes(), 2);
    const btTransform rail = r->getChildTransform(0);
    const btVector3 up = rail.getBasis().getColumn(1);
    EXPECT_NEAR_VEC(rail.getBasis().getColumn(2), btVector3(0, 0.6f, 0.8f), 1e-6f);
    // The slope is a 3-4-5 triangle, so up is (0, 0.8, -0.6). The rail centre is the segment's
    // middle shifted 1.5 sideways and 0.15 along up, which gives (1.5, 1.62, 1.91).
    EXPECT_NEAR_VEC(rail.getOrigin(), btVector3(1.5f, 1.5f, 2) + 0.15f * up, 1e-5f);
    EXPECT_NEAR(r.halfExtents(0).z(), 2.5f, 1e-5f);
}

TEST(btRailwayCompoundShape, SetupGraphicsWithoutADrawerChangesNothing) {
    Railway r;
    r.add({btVector3(0, 0, 0), btVector3(0, 0, 10)});
    r->setupGraphics(nullptr, true, 0, 1, 1, 0, 0);
    EXPECT_EQ(r->graphicsDrawer, nullptr);
    EXPECT_EQ(r->graphicsBoxShape, nullptr);
    // The half extents keep their initial value of 1, as no template box was built.
    EXPECT_NEAR_VEC(r->graphicsBoxHalfExtents, btVector3(1, 1, 1), 0);
    // This segment is 15 long against the first one's 10, so it needs a new box and also exercises
    // box creation with no drawer set.
    r.add({btVector3(0, 0, 25)});
    ASSERT_EQ(r->boxShapes.size(), 2);
    for (int i = 0; i < r->boxShapes.size(); ++i) EXPECT_EQ(r->boxShapes[i]->getUserPointer(), nullptr);
}

}  // namespace
