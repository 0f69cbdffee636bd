/*
 * Exercises a list that takes over collision shapes and deletes them together with the shapes they
 * hold. Each test shape writes its name into one shared log when it is destroyed, and the tests
 * read counts and order from that log. The rule behind them is that a shape is deleted once, and
 * children before their parents, however often and in whatever order shapes were appended. The
 * fixture clears the log before each test, and the shapes are freed by deleteAll() or by the
 * list's destructor.
 */
#include "mesh/btShapeDisposalList.h"

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btUniformScalingShape.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Every test shape records its name when destroyed, so order and count can
// be checked without touching freed memory.
std::vector<std::string> destroyed;

// Works for any shape class with a virtual destructor, which lets a delete through
// btCollisionShape* reach the logging. The name is copied into the log, so it stays readable after
// the shape is gone.
template <typename Base>
struct Logged : Base {
    std::string name;
    template <typename... Args>
    explicit Logged(const char* n, Args&&... args) : Base(std::forward<Args>(args)...), name(n) {}
    ~Logged() override { destroyed.push_back(name); }
};

using Sphere = Logged<btSphereShape>;
using Compound = Logged<btCompoundShape>;
using Scaled = Logged<btScaledBvhTriangleMeshShape>;
using TriMesh = Logged<btBvhTriangleMeshShape>;
using UniformScaling = Logged<btUniformScalingShape>;

// The same child may be given more than once and then fills several child slots. A btCompoundShape
// does not delete its children, so freeing them is left to the list under test.
btCompoundShape* compoundOf(const char* name, std::initializer_list<btCollisionShape*> children) {
    btCompoundShape* c = new Compound(name);
    btTransform t;
    t.setIdentity();
    for (btCollisionShape* child : children) c->addChildShape(t, child);
    return c;
}

int countOf(const std::string& name) { return int(std::count(destroyed.begin(), destroyed.end(), name)); }

// A name that was never logged yields the size of the log, which is larger than any real position.
// An order check alone would therefore accept a parent that was not deleted, so the tests also
// check counts or the log size.
int positionOf(const std::string& name) {
    return int(std::find(destroyed.begin(), destroyed.end(), name) - destroyed.begin());
}

class btShapeDisposalListTest : public ::testing::Test {
protected:
    // The log is a global, so names left by an earlier test would otherwise be counted here.
    void SetUp() override { destroyed.clear(); }

    // A one-triangle mesh for the triangle-mesh shapes.
    btTriangleMesh triangles;
    // A triangle mesh shape keeps a pointer to its mesh interface, so the triangles live in the
    // fixture and outlast the lists local to each test.
    btShapeDisposalListTest() { triangles.addTriangle(btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(0, 0, 1)); }
};

TEST_F(btShapeDisposalListTest, EmptyListDeletesNothing) {
    btShapeDisposalList list;
    list.deleteAll();
    EXPECT_EQ(list.shapes.size(), 0);
    EXPECT_TRUE(destroyed.empty());
}

TEST_F(btShapeDisposalListTest, CompactRemovesNullsAndDuplicates) {
    btShapeDisposalList list;
    btCollisionShape* a = new Sphere("a", btScalar(1));
    btCollisionShape* b = new Sphere("b", btScalar(1));
    btCollisionShape* c = new Sphere("c", btScalar(1));
    btCollisionShape* none = nullptr;
    // Ten entries: a three times, b and c twice each, and three nulls. Three distinct shapes must
    // remain.
    for (btCollisionShape* s : {none, a, b, a, none, c, c, a, none, b}) list.append(s);
    list.compact();
    ASSERT_EQ(list.shapes.size(), 3);
    // findLinearSearch() returns size() when it finds nothing, so any other result means the shape
    // is still listed.
    for (btCollisionShape* s : {a, b, c}) EXPECT_NE(list.shapes.findLinearSearch(s), list.shapes.size());
    list.deleteAll();
    EXPECT_EQ(destroyed.size(), 3u);
}

TEST_F(btShapeDisposalListTest, CompoundAppendedTwiceIsDeletedOnceWithEachChildOnce) {
    btShapeDisposalList list;
    btCollisionShape* child = new Sphere("child", btScalar(1));
    // The child sits in two slots and the compound is appended twice, so there are four ways to
    // reach the child, yet it may be destroyed only once.
    btCompoundShape* compound = compoundOf("compound", {child, new Sphere("other", btScalar(1)), child});
    list.append(compound);
    list.append(compound);
    list.deleteAll();
    EXPECT_EQ(countOf("compound"), 1);
    EXPECT_EQ(countOf("child"), 1);
    EXPECT_EQ(countOf("other"), 1);
    EXPECT_LT(positionOf("child"), positionOf("compound"));
    EXPECT_LT(positionOf("other"), positionOf("compound"));
    EXPECT_EQ(list.shapes.size(), 0);
    // A capacity of 0 shows that the array's storage is released too, not just its count reset.
    EXPECT_EQ(list.shapes.capacity(), 0);
}

TEST_F(btShapeDisposalListTest, ScaledMeshAppendedWithItsOwnChild) {
    btShapeDisposalList list;
    btBvhTriangleMeshShape* mesh = new TriMesh("mesh", &triangles, true);
    list.append(new Scaled("scaled", mesh, btVector3(2, 2, 2)));
    // The mesh is now reachable directly and through its wrapper. Although the wrapper was listed
    // first, the mesh has to go first.
    list.append(mesh);
    list.deleteAll();
    EXPECT_EQ(countOf("scaled"), 1);
    EXPECT_EQ(countOf("mesh"), 1);
    EXPECT_LT(positionOf("mesh"), positionOf("scaled"));
}

TEST_F(btShapeDisposalListTest, WrappersAreFollowedDown) {
    btShapeDisposalList list;
    btBvhTriangleMeshShape* mesh = new TriMesh("mesh", &triangles, true);
    btConvexShape* sphere = new Sphere("sphere", btScalar(1));
    btCollisionShape* uniform = new UniformScaling("uniform", sphere, btScalar(2));
    btCollisionShape* scaled = new Scaled("scaled", mesh, btVector3(1, 2, 1));
    // Only the compound is appended. The other four of the five deletions come from following its
    // children and then the shape inside each wrapper.
    list.append(compoundOf("top", {uniform, scaled}));
    list.deleteAll();
    EXPECT_EQ(destroyed.size(), 5u);
    EXPECT_LT(positionOf("sphere"), positionOf("uniform"));
    EXPECT_LT(positionOf("mesh"), positionOf("scaled"));
    EXPECT_LT(positionOf("uniform"), positionOf("top"));
    EXPECT_LT(positionOf("scaled"), positionOf("top"));
}

TEST_F(btShapeDisposalListTest, NestedCompoundsDeleteGrandchildrenFirst) {
    btShapeDisposalList list;
    btCollisionShape* leaf = new Sphere("leaf", btScalar(1));
    btCompoundShape* inner = compoundOf("inner", {leaf, new Sphere("leaf2", btScalar(1))});
    btCompoundShape* middle = compoundOf("middle", {inner});
    // The leaf hangs at two depths, directly under outer and inside inner. It must be deleted
    // before inner, its deepest holder, and not merely before outer.
    btCompoundShape* outer = compoundOf("outer", {middle, leaf});
    list.append(outer);
    list.deleteAll();
    EXPECT_EQ(destroyed.size(), 5u);
    for (const char* name : {"leaf", "leaf2", "inner", "middle", "outer"}) EXPECT_EQ(countOf(name), 1) << name;
    EXPECT_LT(positionOf("leaf"), positionOf("inner"));
    EXPECT_LT(positionOf("leaf2"), positionOf("inner"));
    EXPECT_LT(positionOf("inner"), positionOf("middle"));
    EXPECT_LT(positionOf("middle"), positionOf("outer"));
}

// Guards against a parent being destroyed before a child that was listed
// ahead of it (e.g. a body using a box that a later compound also holds).
TEST_F(btShapeDisposalListTest, ChildListedBeforeItsParentIsStillDeletedFirst) {
    btShapeDisposalList list;
    btCollisionShape* child = new Sphere("child", btScalar(1));
    btCompoundShape* inner = compoundOf("inner", {child});
    list.append(child);
    list.append(inner);
    list.append(compoundOf("outer", {inner}));
    list.deleteAll();
    // Each shape holds the previous one, so only one order is valid and the whole log can be
    // compared.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"child", "inner", "outer"}));
}

TEST_F(btShapeDisposalListTest, CallbackSeesEachShapeBeforeItIsDeleted) {
    btShapeDisposalList list;
    std::vector<std::string> seen;
    list.callback = [&](btCollisionShape* s) {
        seen.push_back(s->getName());
        // On the first call nothing has been destroyed and on the second one shape has, so
        // callbacks and deletions alternate instead of all callbacks running first.
        EXPECT_EQ(destroyed.size(), seen.size() - 1);  // called before the shape's own deletion
    };
    btCollisionShape* box = new Sphere("box", btScalar(1));
    list.append(compoundOf("compound", {box}));
    // The null must not reach the callback, which would dereference it in getName().
    list.append(nullptr);
    list.deleteAll();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "SPHERE");
    EXPECT_EQ(seen[1], "Compound");
}

TEST_F(btShapeDisposalListTest, AddChildrenWithoutUniqueAppendsEverything) {
    btShapeDisposalList list;
    btCollisionShape* box = new Sphere("box", btScalar(1));
    btCompoundShape* compound = compoundOf("compound", {box, box});
    list.addChildren(compound, false, true);
    ASSERT_EQ(list.shapes.size(), 3);
    EXPECT_EQ(list.shapes[0], compound);
    EXPECT_EQ(list.shapes[1], box);
    EXPECT_EQ(list.shapes[2], box);
    list.addChildren(nullptr, false, true);  // a null is appended and ends the walk
    EXPECT_EQ(list.shapes.size(), 4);
    EXPECT_EQ(list.shapes[3], nullptr);
    list.addChildren(nullptr, true, true);  // with unique a null is never appended
    EXPECT_EQ(list.shapes.size(), 4);
    // The list now holds the compound, the box twice and a null. deleteAll() has to cope with all
    // four entries and destroy two shapes.
    list.deleteAll();
    EXPECT_EQ(destroyed.size(), 2u);
}

TEST_F(btShapeDisposalListTest, ExpandAddsChildrenOnceWithUnique) {
    btShapeDisposalList list;
    btCollisionShape* box = new Sphere("box", btScalar(1));
    list.append(compoundOf("compound", {box, box}));
    // The box fills two slots of the compound but is added once, and a second expansion finds
    // nothing new to add.
    list.expand(true);
    ASSERT_EQ(list.shapes.size(), 2);
    EXPECT_EQ(list.shapes[1], box);
    list.expand(true);
    EXPECT_EQ(list.shapes.size(), 2);
}

TEST_F(btShapeDisposalListTest, DestructorDeletesWhatIsLeft) {
    {
        // The inner scope ends the list's life before the log is checked, so the deletions come
        // from the destructor.
        btShapeDisposalList list;
        list.append(compoundOf("compound", {new Sphere("box", btScalar(1))}));
    }
    EXPECT_EQ(destroyed, (std::vector<std::string>{"box", "compound"}));
}

}  // namespace
