// The four wheel shapes: geometry, library scaling, user scaling round trips
// and inertia.
#include <BulletCollision/CollisionShapes/btConeShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>

#include "mesh/btShapeDisposalList.h"
#include "support/PhysicsWorld.h"
#include "vehicle/WheelInertia.h"
#include "vehicle/btWheelCylinderShape.h"
#include "vehicle/btWheelShape.h"
#include "vehicle/btWheelSimpleShape.h"
#include "vehicle/btWheelTrainShape.h"

namespace {

// Returns full edge lengths, so callers halve a component to get a radius. With the identity
// transform the box is axis-aligned in the shape's own frame: x is the width and y the diameter.
btVector3 aabbExtents(const btCollisionShape& shape) {
    btVector3 aabbMin, aabbMax;
    shape.getAabb(btTransform::getIdentity(), aabbMin, aabbMax);
    return aabbMax - aabbMin;
}

TEST(WheelInertia, CylinderRule) {
    // About the axle the rule is m r^2 / 2 = 10 * 0.25 / 2 = 1.25. Across it, m (3 r^2 + w^2) / 12
    // = 10 * (0.75 + 0.04) / 12 = 0.6583333.
    EXPECT_NEAR_VEC(wheelCylinderInertia(10, 0.5f, 0.2f, 0), btVector3(1.25f, 0.6583333f, 0.6583333f), 1e-6f);
    // k > 0 adds k^2 to r^2, k < 0 subtracts it.
    EXPECT_NEAR_VEC(wheelCylinderInertia(12, 1, 1, 0.5f), btVector3(7.5f, 1 + 3.75f, 1 + 3.75f), 1e-5f);
    // Here r^2 becomes 1 - 0.25 = 0.75, so the axle term is 12 * 0.75 / 2 = 4.5 and the cross
    // terms are 1 from the width plus 3 * 0.75 = 2.25.
    EXPECT_NEAR_VEC(wheelCylinderInertia(12, 1, 1, -0.5f), btVector3(4.5f, 1 + 2.25f, 1 + 2.25f), 1e-5f);
}

TEST(btWheelCylinderShape, IsAnXCylinder) {
    btWheelCylinderShape shape(btVector3(0.2f, 0.375f, 0.375f));
    EXPECT_STREQ(shape.getName(), "CylinderX");
    EXPECT_NEAR_VEC(shape.getHalfExtentsWithMargin(), btVector3(0.2f, 0.375f, 0.375f), 1e-6f);
    btVector3 own, library;
    shape.calculateLocalInertia(3, own);
    btCylinderShapeX plain(btVector3(0.2f, 0.375f, 0.375f));
    plain.calculateLocalInertia(3, library);
    // The comparison is exact on purpose: the wheel has to give the same floats as the library's
    // cylinder, not merely close ones.
    EXPECT_EQ(own, library);
}

TEST(btWheelShape, HasThirtyThreeSpheresOnTwoRings) {
    btWheelShape shape(1, 0.5f);
    EXPECT_STREQ(shape.getName(), "btWheelShape");
    // One hub sphere plus two spheres for each of 16 steps: 1 + 2 * 16 = 33.
    ASSERT_EQ(shape.getSphereCount(), 33);
    EXPECT_NEAR_VEC(shape.getSpherePosition(0), btVector3(0, 0, 0), 0);
    EXPECT_FLOAT_EQ(shape.getSphereRadius(0), 1);
    // The rings are interleaved: step i puts sphere 1 + 2i at +x and sphere 2 + 2i at -x. The +x
    // ring has y = sin, z = cos, while the -x ring swaps the two, so sphere 1 starts on z and
    // sphere 2 on y.
    EXPECT_NEAR_VEC(shape.getSpherePosition(1), btVector3(0.375f, 0, 0.475f), 1e-6f);
    EXPECT_NEAR_VEC(shape.getSpherePosition(2), btVector3(-0.375f, 0.475f, 0), 1e-6f);
    // i = 4: theta = pi / 2.
    EXPECT_NEAR_VEC(shape.getSpherePosition(9), btVector3(0.375f, 0.475f, 0), 1e-6f);
    EXPECT_NEAR_VEC(shape.getSpherePosition(10), btVector3(-0.375f, 0, 0.475f), 1e-6f);
    for (int i = 1; i < 33; ++i) EXPECT_FLOAT_EQ(shape.getSphereRadius(i), 0.475f) << i;
    // The squash makes the hub sphere as thick as the wheel is wide: width / (2 * radius) = 0.5 /
    // 2 = 0.25. It stays out of getLocalScaling(), which reports the user's scaling alone.
    EXPECT_NEAR_VEC(shape.getLocalScalingNV(), btVector3(0.25f, 1, 1), 1e-6f);
    EXPECT_EQ(shape.getLocalScaling(), btVector3(1, 1, 1));
    // btVector3 equality also compares the fourth float, so a stray value there would break exact
    // comparisons such as the one above.
    EXPECT_EQ(shape.wheelScaling[3], 0);
}

TEST(btWheelShape, SphereCountAndRimFactorAreHonoured) {
    btWheelShape shape(2, 1, 4, 0.5f);
    ASSERT_EQ(shape.getSphereCount(), 9);
    // rho = min(1, 0.5) = 0.5; R = max(0.5, 1 - 0.5) = 0.5.
    EXPECT_FLOAT_EQ(shape.getSphereRadius(1), 0.5f);
    EXPECT_NEAR_VEC(shape.getSpherePosition(1), btVector3(0.75f, 0, 0.5f), 1e-6f);
}

// Both multi-sphere wheels keep the user's scaling apart from the squash.
template <typename Shape>
std::unique_ptr<Shape> makeWheel(btScalar radius, btScalar width) {
    return std::unique_ptr<Shape>(new Shape(radius, width));
}

// The order of steps matters. Each setLocalScaling() builds on the effective scaling left by the
// one before, and the zero cases come last because they wipe out the squash that the earlier
// checks need.
template <typename Shape>
void checkScalingRoundTrips(const char* name) {
    SCOPED_TRACE(name);
    std::unique_ptr<Shape> shape = makeWheel<Shape>(0.375f, 0.4f);
    EXPECT_STREQ(shape->getName(), name);
    EXPECT_NEAR_VEC(shape->getLocalScalingNV(), btVector3(0.5333333f, 1, 1), 1e-6f);
    EXPECT_EQ(shape->getLocalScaling(), btVector3(1, 1, 1));
    const btVector3 extentsBefore = aabbExtents(*shape);

    // The old user scaling is divided out and the new one multiplied in: 0.5333333 / 1 * 2 =
    // 1.0666667 on x. Multiplying without the division would let repeated calls accumulate.
    shape->setLocalScaling(btVector3(2, 2, 2));
    EXPECT_NEAR_VEC(shape->getLocalScalingNV(), btVector3(1.0666667f, 2, 2), 1e-6f);
    EXPECT_EQ(shape->getLocalScaling(), btVector3(2, 2, 2));
    // The height should about double. A box still cached from before the call would give a ratio
    // of 1, so 1.5 separates the two cases without depending on margins.
    EXPECT_GT(aabbExtents(*shape).y(), 1.5f * extentsBefore.y()) << "bounding box refreshed";

    shape->setLocalScaling(btVector3(1, 1, 1));
    EXPECT_NEAR_VEC(shape->getLocalScalingNV(), btVector3(0.5333333f, 1, 1), 1e-6f);
    EXPECT_NEAR_VEC(aabbExtents(*shape), extentsBefore, 1e-6f);

    // A zero component counts as FLT_EPSILON on the way back, so there is no
    // division by zero and the next scaling is finite.
    shape->setLocalScaling(btVector3(0, 1, 1));
    EXPECT_EQ(shape->getLocalScaling(), btVector3(0, 1, 1));
    EXPECT_EQ(shape->getLocalScalingNV().x(), 0);
    shape->setLocalScaling(btVector3(1, 1, 1));
    EXPECT_EQ(shape->getLocalScalingNV().x(), 0) << "0 / epsilon * 1";
    // On y this gives 1 / 1 * 0 = 0, then 0 / FLT_EPSILON * 3 = 0. Dividing by the plain zero
    // would be 0 / 0, and the NaN would show up in the length checked below.
    shape->setLocalScaling(btVector3(1, 0, 1));
    shape->setLocalScaling(btVector3(1, 3, 1));
    EXPECT_FLOAT_EQ(shape->getLocalScalingNV().y(), 0);
    EXPECT_TRUE(std::isfinite(shape->getLocalScalingNV().length()));
}

TEST(btWheelMultiSphereShapes, ScalingRoundTrips) {
    checkScalingRoundTrips<btWheelSimpleShape>("btWheelSimpleShape");
    checkScalingRoundTrips<btWheelShape>("btWheelShape");
}

TEST(btWheelMultiSphereShapes, ZeroUserScalingDividesByEpsilon) {
    btWheelSimpleShape shape(0.5f, 1);
    ASSERT_FLOAT_EQ(shape.getLocalScalingNV().x(), 1);
    // Written directly to reach a state that setLocalScaling() cannot produce here: a zero user
    // component while the effective x is still 1. The next call then computes 1 / FLT_EPSILON *
    // FLT_EPSILON = 1, which makes the substituted divisor visible.
    shape.wheelScaling = btVector3(0, 1, 1);
    shape.setLocalScaling(btVector3(FLT_EPSILON, 1, 1));
    EXPECT_FLOAT_EQ(shape.getLocalScalingNV().x(), 1);
}

TEST(btWheelSimpleShape, IsOneSquashedSphere) {
    btWheelSimpleShape shape(0.5f, 0.2f);
    ASSERT_EQ(shape.getSphereCount(), 1);
    EXPECT_FLOAT_EQ(shape.getSphereRadius(0), 0.5f);
    // 0.2 / (2 * 0.5) = 0.2 along the axle; the other axes keep the full radius.
    EXPECT_NEAR_VEC(shape.getLocalScalingNV(), btVector3(0.2f, 1, 1), 1e-6f);
}

TEST(btWheelMultiSphereShapes, InertiaIsTheBoundingCylinder) {
    const btScalar mass = 10;
    btWheelSimpleShape simple(0.5f, 0.2f);
    btWheelShape tyre(0.5f, 0.2f);
    for (const btMultiSphereShape* shape :
         {static_cast<const btMultiSphereShape*>(&simple), static_cast<const btMultiSphereShape*>(&tyre)}) {
        SCOPED_TRACE(shape->getName());
        // The expected radius and width come from the shape's own box rather than the constructor
        // arguments, so whatever margin the box contains enters both sides of the comparison.
        const btVector3 e = aabbExtents(*shape);
        btVector3 inertia;
        shape->calculateLocalInertia(mass, inertia);
        EXPECT_NEAR_VEC(inertia, wheelCylinderInertia(mass, e.y() / 2, e.x(), 0), 1e-6f);
    }
}

// A degenerate wheel (from an empty mesh) must not divide by zero.
TEST(btWheelMultiSphereShapes, ZeroRadiusStaysFinite) {
    btWheelSimpleShape simple(0, 0);
    btWheelShape tyre(0, 0);
    for (const btMultiSphereShape* shape :
         {static_cast<const btMultiSphereShape*>(&simple), static_cast<const btMultiSphereShape*>(&tyre)}) {
        // A zero radius would make the squash width / (2 * radius) a division by zero. Taking the
        // length lets one check catch a NaN or infinity in any of the three components.
        EXPECT_TRUE(std::isfinite(shape->getLocalScalingNV().length()));
        EXPECT_TRUE(std::isfinite(aabbExtents(*shape).length()));
        btVector3 inertia;
        shape->calculateLocalInertia(1, inertia);
        EXPECT_TRUE(std::isfinite(inertia.length()));
    }
}

TEST(btWheelTrainShape, ChildrenFormAGroove) {
    btWheelTrainShape shape(0.42f, 0.525f);
    EXPECT_STREQ(shape.getName(), "btWheelTrainShape");
    ASSERT_EQ(shape.getNumChildShapes(), 3);

    // The type is asserted before the static_cast, since casting to the wrong class would make the
    // reads below undefined. The child order is fixed: axle, cone at -x, cone at +x.
    ASSERT_EQ(shape.getChildShape(0)->getShapeType(), CYLINDER_SHAPE_PROXYTYPE);
    const btCylinderShape* axle = static_cast<const btCylinderShape*>(shape.getChildShape(0));
    EXPECT_STREQ(axle->getName(), "CylinderX");
    // Half the width, 0.525 / 2 = 0.2625, by half the wheel radius, 0.42 / 2 = 0.21.
    EXPECT_NEAR_VEC(axle->getHalfExtentsWithMargin(), btVector3(0.2625f, 0.21f, 0.21f), 1e-6f);
    EXPECT_EQ(shape.getChildTransform(0).getOrigin(), btVector3(0, 0, 0));

    // Each cone is half the wheel's width long, 0.2625, and is placed by its midpoint, so the
    // centres lie at plus and minus 0.13125.
    const btScalar centres[2] = {-0.13125f, 0.13125f};
    for (int i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(shape.getChildShape(i)->getShapeType(), CONE_SHAPE_PROXYTYPE);
        const btConeShape* cone = static_cast<const btConeShape*>(shape.getChildShape(i));
        EXPECT_FLOAT_EQ(cone->getRadius(), 0.42f);
        EXPECT_FLOAT_EQ(cone->getHeight(), 0.2625f);
        // A btConeShape stands along its local y axis with the tip at +height / 2, so the child
        // frame has to turn it onto the wheel's x axis.
        const btTransform& frame = shape.getChildTransform(i);
        EXPECT_NEAR_VEC(frame.getOrigin(), btVector3(centres[i - 1], 0, 0), 1e-6f);
        // The tips meet at the centre: child 1 points along +X, child 2 along -X.
        const btVector3 tip = frame * btVector3(0, cone->getHeight() / 2, 0);
        EXPECT_NEAR_VEC(tip, btVector3(0, 0, 0), 1e-6f);
    }
}

TEST(btWheelTrainShape, AxleAndGrooveArguments) {
    // Radius and width are both 1. A cone's length is half the width outside the groove floor,
    // divided by the drop from rim to axle: row two gives (1 - 0.5) / 2 / 0.75 = 0.333333, row
    // three 0.4 / 0.1 = 4.
    const struct {
        btScalar axle, groove;
        btScalar expectedAxle, expectedCone, expectedLength;
    } cases[] = {
        {-1, -1, 0.5f, 0.5f, 1},             // automatic: r / 2 and w / 2
        {0.25f, 0.5f, 0.25f, 0.333333f, 1},  // f = 1 * 0.25 / 0.75
        {0.9f, 0.2f, 0.9f, 4, 4},            // f longer than the width sets the length
        {1.5f, 3, 0.5f, 0.5f, 1},            // out of range: automatic
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("axle " + std::to_string(c.axle) + " groove " + std::to_string(c.groove));
        btWheelTrainShape shape(1, 1, c.axle, c.groove);
        const btCylinderShape* axle = static_cast<const btCylinderShape*>(shape.getChildShape(0));
        EXPECT_NEAR(axle->getHalfExtentsWithMargin().y(), c.expectedAxle, 1e-5f);
        EXPECT_NEAR(axle->getHalfExtentsWithMargin().x(), c.expectedLength / 2, 1e-5f);
        EXPECT_NEAR(static_cast<const btConeShape*>(shape.getChildShape(1))->getHeight(), c.expectedCone, 1e-5f);
        // The cone's base is flush with the wheel's end face: 0.5 - 0.166667 = 0.333333 in row
        // two. In row three 2 - 2 = 0, so both cones span the whole length.
        EXPECT_NEAR(shape.getChildTransform(2).getOrigin().x(), c.expectedLength / 2 - c.expectedCone / 2, 1e-5f);
    }
}

TEST(btWheelTrainShape, InertiaSubtractsTheGrooveFloor) {
    btWheelTrainShape shape(0.42f, 0.525f);
    const btVector3 e = aabbExtents(shape);
    const btScalar r = e.y() / 2;
    // Axle radius minus rim radius, about 0.21 - 0.42 = -0.21. The sign selects the subtracting
    // branch of the inertia rule, hence the assertion that follows.
    const btScalar k = aabbExtents(*shape.getChildShape(0)).y() / 2 - r;
    ASSERT_LT(k, 0);
    btVector3 inertia;
    shape.calculateLocalInertia(15, inertia);
    EXPECT_NEAR_VEC(inertia, wheelCylinderInertia(15, r, e.x(), k), 1e-6f);
}

TEST(btWheelTrainShape, DegenerateWheelStaysFinite) {
    btWheelTrainShape shape(0, 0);
    // Rim and axle radius are both 0 here, leaving no drop to divide by, yet the axle and both
    // cones must still be built.
    ASSERT_EQ(shape.getNumChildShapes(), 3);
    btVector3 inertia;
    shape.calculateLocalInertia(1, inertia);
    EXPECT_TRUE(std::isfinite(inertia.length()));
}

}  // namespace

// Guards against a double free when a world holding railway wheels is
// destroyed: the wheel deletes its own axle and cones, so the disposal list
// must not delete them as well (the address sanitizer reports it otherwise).
TEST(btWheelTrainShape, DisposalListDeletesItOnceWithoutItsOwnChildren) {
    btShapeDisposalList list;
    list.append(new btWheelTrainShape(0.42f, 0.525f));
    list.expand(true);
    // Expanding must leave the wheel as the sole entry; a size of 4 would mean its axle and cones
    // had been listed too.
    EXPECT_EQ(list.shapes.size(), 1);
    list.deleteAll();
    EXPECT_EQ(list.shapes.size(), 0);
}
