/*
 * Exercises a profiler that records nested zones as a tree: starting a zone descends from the
 * current node, stopping it climbs back, and an iterator lists one level of the result at a time.
 * The profiler is static state shared by the whole process, so the fixture installs its hooks and
 * resets it before each test, and the hand-made zones are looked up under names of their own.
 * Later tests let Bullet's simulation feed the same tree and compare the frame count with the
 * substeps taken.
 */
#include "app/ProfileTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/PhysicsWorld.h"

namespace {

// Leaves the iterator past the last child, so a caller must use first() again before reading a
// current entry.
std::vector<std::string> childNames(ProfileIterator& it) {
    std::vector<std::string> names;
    for (it.first(); !it.isDone(); it.next()) names.push_back(it.getCurrentName());
    return names;
}

class ProfileTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ProfileManager::install();
        ProfileManager::reset();
    }
};

TEST_F(ProfileTreeTest, NestedZonesBuildTheTreeInFirstUseOrder) {
    ProfileManager::startProfile("outerZone");
    ProfileManager::startProfile("innerB");
    ProfileManager::stopProfile();
    ProfileManager::startProfile("innerA");
    ProfileManager::stopProfile();
    ProfileManager::startProfile("innerB");
    ProfileManager::stopProfile();
    ProfileManager::stopProfile();

    ProfileIterator it(ProfileManager::getRoot());
    EXPECT_TRUE(it.isRoot());
    bool found = false;
    // enterChild takes a position and the root may hold other zones, so the position of outerZone
    // is counted during the search.
    int index = 0;
    for (it.first(); !it.isDone(); it.next(), ++index) {
        if (std::string(it.getCurrentName()) == "outerZone") {
            found = true;
            break;
        }
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(it.getCurrentTotalCalls(), 1);
    it.enterChild(index);
    EXPECT_FALSE(it.isRoot());
    // The "parent" here is the node whose children are being listed, so after entering outerZone
    // it is outerZone itself.
    EXPECT_STREQ(it.getCurrentParentName(), "outerZone");
    // innerB was opened before innerA and then again: the second start reuses its node, which
    // leaves two children and gives the first of them two calls.
    EXPECT_EQ(childNames(it), (std::vector<std::string>{"innerB", "innerA"}));
    it.first();
    EXPECT_EQ(it.getCurrentTotalCalls(), 2);
    it.enterParent();
    EXPECT_TRUE(it.isRoot());
    EXPECT_STREQ(it.getCurrentParentName(), "Root");
}

TEST_F(ProfileTreeTest, ParentTimeCoversChildTime) {
    ProfileManager::startProfile("timedParent");
    ProfileManager::startProfile("timedChild");
    // volatile keeps the compiler from dropping the loop, which has to take measurable time inside
    // the child zone.
    volatile double sink = 0;
    for (int i = 0; i < 200000; ++i) sink = sink + i * 0.5;
    ProfileManager::stopProfile();
    ProfileManager::stopProfile();
    ProfileNode* parent = ProfileManager::getRoot()->getSubNode("timedParent");
    ProfileNode* child = parent->getSubNode("timedChild");
    EXPECT_GT(child->getTotalTime(), 0.0);
    // The parent starts before the child and stops after it, so its time can't be shorter;
    // equality is allowed because clock readings may coincide.
    EXPECT_GE(parent->getTotalTime(), child->getTotalTime());
    EXPECT_GE(ProfileManager::getTimeSinceReset(), parent->getTotalTime());
}

// Guards against a recursive zone growing a new level per call.
TEST_F(ProfileTreeTest, RecursiveZoneStaysOneNode) {
    ProfileManager::startProfile("recursiveZone");
    ProfileManager::startProfile("recursiveZone");
    ProfileManager::stopProfile();
    ProfileManager::stopProfile();
    ProfileNode* node = ProfileManager::getRoot()->getSubNode("recursiveZone");
    // The inner start counts a call on the node already current instead of descending, and the two
    // stops still balance the two starts.
    EXPECT_EQ(node->getTotalCalls(), 2);
    EXPECT_EQ(node->getChild(), nullptr);
}

// Guards against an unbalanced leave walking above the root.
TEST_F(ProfileTreeTest, LeaveAtRootIsIgnored) {
    ProfileManager::stopProfile();
    ProfileManager::startProfile("afterUnbalanced");
    ProfileManager::stopProfile();
    EXPECT_EQ(ProfileManager::getRoot()->getSubNode("afterUnbalanced")->getTotalCalls(), 1);
}

TEST_F(ProfileTreeTest, EnterChildOutOfRangeStaysPut) {
    ProfileManager::startProfile("onlyChild");
    ProfileManager::stopProfile();
    ProfileIterator it(ProfileManager::getRoot());
    it.enterChild(1000);
    EXPECT_TRUE(it.isRoot());
    it.enterChild(-1);
    EXPECT_TRUE(it.isRoot());
    it.enterParent();
    EXPECT_TRUE(it.isRoot());
}

TEST_F(ProfileTreeTest, ResetZeroesCountsAndFrames) {
    ProfileManager::startProfile("zoneBeforeReset");
    ProfileManager::stopProfile();
    ProfileManager::incrementFrameCounter();
    ProfileManager::reset();
    EXPECT_EQ(ProfileManager::getRoot()->getSubNode("zoneBeforeReset")->getTotalCalls(), 0);
    EXPECT_EQ(ProfileManager::getRoot()->getSubNode("zoneBeforeReset")->getTotalTime(), 0.0);
    EXPECT_EQ(ProfileManager::getFrameCountSinceReset(), 0);
}

TEST_F(ProfileTreeTest, BulletWorldStepsReachTheTreeAndCountPhysicsSteps) {
    quorvel_test::PhysicsWorld physics;
    physics.addGround();
    for (int i = 0; i < 3; ++i) physics.addBox(btVector3(0.5f, 0.5f, 0.5f), 1.0f, btVector3(0, 1.0f + 1.2f * i, 0));
    // Reset comes after the world is built, so that only the steps below are counted.
    ProfileManager::reset();
    for (int i = 0; i < 10; ++i) physics.world()->stepSimulation(1.0f / 60.0f, 1, 1.0f / 60.0f);
    // Two substeps in one call count twice; a call too short for a substep not at all.
    physics.world()->stepSimulation(2.0f / 60.0f, 5, 1.0f / 60.0f);
    physics.world()->stepSimulation(1.0f / 600.0f, 5, 1.0f / 60.0f);

    // Ten calls of one substep, one call of two and one of none: 10 + 2 + 0 = 12, although
    // stepSimulation was called 12 times for a different reason.
    EXPECT_EQ(ProfileManager::getFrameCountSinceReset(), 12);
    ProfileNode* step = ProfileManager::getRoot()->getSubNode(ProfileManager::frameZoneName);
    EXPECT_EQ(step->getTotalCalls(), 12);
    EXPECT_GT(step->getTotalTime(), 0.0);
    ProfileIterator it(step);
    const std::vector<std::string> names = childNames(it);
    bool solver = false;
    for (const std::string& name : names) solver = solver || name == "solveConstraints";
    EXPECT_TRUE(solver) << "Bullet's solver zone is missing";
    // childNames ran the iterator to its end; back at the first child, its count must match one
    // call per substep.
    it.first();
    EXPECT_EQ(it.getCurrentTotalCalls(), 12);
}

TEST_F(ProfileTreeTest, HooksCanBeRemovedAndRestored) {
    // The hooks are process-wide: without them the two steps must leave the count at the 0 set by
    // SetUp, and after install() only the next two are counted.
    ProfileManager::uninstall();
    quorvel_test::PhysicsWorld physics;
    physics.addBox(btVector3(0.5f, 0.5f, 0.5f), 1.0f, btVector3(0, 1, 0));
    physics.step(2);
    EXPECT_EQ(ProfileManager::getFrameCountSinceReset(), 0);
    ProfileManager::install();
    physics.step(2);
    EXPECT_EQ(ProfileManager::getFrameCountSinceReset(), 2);
}

}  // namespace
