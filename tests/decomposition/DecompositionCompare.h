/*
 * Walks two compound shapes in step, from child count to transform, kind, margin and hull points,
 * and stops at the first mismatch with a gtest failure that says where it was.
 */
#pragma once
// Exact comparison of two decompositions: the same children in the same
// order, at the same place, with the same points bit for bit.
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace decomposition_test {

// Compares bytes, not values: 0.0 and -0.0 differ, while two NaNs with the same bits match. Only
// x, y and z count; the fourth scalar of btVector3 is padding here and may hold anything.
inline bool sameBits(const btVector3& a, const btVector3& b) { return std::memcmp(&a, &b, 3 * sizeof(btScalar)) == 0; }

inline ::testing::AssertionResult sameTransform(const btTransform& a, const btTransform& b) {
    for (int r = 0; r < 3; ++r)
        if (!sameBits(a.getBasis()[r], b.getBasis()[r])) return ::testing::AssertionFailure() << "rotation differs";
    if (!sameBits(a.getOrigin(), b.getOrigin())) return ::testing::AssertionFailure() << "origin differs";
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult sameCompound(const btCompoundShape& a, const btCompoundShape& b) {
    // Equal counts keep the index below valid for both compounds; two empty ones match.
    if (a.getNumChildShapes() != b.getNumChildShapes())
        return ::testing::AssertionFailure() << a.getNumChildShapes() << " children against " << b.getNumChildShapes();
    for (int i = 0; i < a.getNumChildShapes(); ++i) {
        if (!sameTransform(a.getChildTransform(i), b.getChildTransform(i)))
            return ::testing::AssertionFailure() << "child " << i << " placed elsewhere";
        const btCollisionShape* ca = a.getChildShape(i);
        const btCollisionShape* cb = b.getChildShape(i);
        // The kinds must agree before the casts below, since only the type of the first child is
        // tested for a hull.
        if (ca->getShapeType() != cb->getShapeType() || ca->getMargin() != cb->getMargin())
            return ::testing::AssertionFailure() << "child " << i << " of another kind or margin";
        // Children that are not hulls are compared by place, kind and margin alone.
        if (ca->getShapeType() != CONVEX_HULL_SHAPE_PROXYTYPE) continue;
        const btConvexHullShape* ha = static_cast<const btConvexHullShape*>(ca);
        const btConvexHullShape* hb = static_cast<const btConvexHullShape*>(cb);
        if (ha->getNumPoints() != hb->getNumPoints())
            return ::testing::AssertionFailure() << "child " << i << " has another point count";
        // Order matters: the same points stored in another sequence fail. Local scaling is not
        // applied to them.
        for (int p = 0; p < ha->getNumPoints(); ++p)
            if (!sameBits(ha->getUnscaledPoints()[p], hb->getUnscaledPoints()[p]))
                return ::testing::AssertionFailure() << "child " << i << " point " << p << " differs";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace decomposition_test
