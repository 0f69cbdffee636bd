#include "mesh/btShapeDisposalList.h"

#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btUniformScalingShape.h>

#include <cstring>
#include <unordered_set>

namespace {

// The shapes a wrapper points to and Bullet does not delete with it.
void directChildren(btCollisionShape* shape, btAlignedObjectArray<btCollisionShape*>& out) {
    switch (shape->getShapeType()) {
        case SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE:
            out.push_back(static_cast<btScaledBvhTriangleMeshShape*>(shape)->getChildShape());
            break;
        case UNIFORM_SCALING_SHAPE_PROXYTYPE:
            out.push_back(static_cast<btUniformScalingShape*>(shape)->getChildShape());
            break;
        case COMPOUND_SHAPE_PROXYTYPE: {
            // The railway wheel deletes its own axle and cones.
            if (std::strcmp(shape->getName(), "btWheelTrainShape") == 0) break;
            btCompoundShape* compound = static_cast<btCompoundShape*>(shape);
            for (int i = 0; i < compound->getNumChildShapes(); ++i) out.push_back(compound->getChildShape(i));
            break;
        }
        default:
            break;
    }
}

// Deletes shape, first deleting every child of it that is still pending, so
// no parent is destroyed before its children.
void disposeShape(btCollisionShape* shape, std::unordered_set<btCollisionShape*>& pending,
                  const std::function<void(btCollisionShape*)>& callback) {
    pending.erase(shape);
    btAlignedObjectArray<btCollisionShape*> children;
    directChildren(shape, children);
    for (int i = 0; i < children.size(); ++i)
        if (children[i] && pending.count(children[i])) disposeShape(children[i], pending, callback);
    try {
        if (callback) callback(shape);
        delete shape;
    } catch (...) {
        // A failing destructor must not keep the other shapes alive.
    }
}

}  // namespace

btShapeDisposalList::~btShapeDisposalList() { deleteAll(); }

void btShapeDisposalList::compact() {
    for (int i = 0; i < shapes.size();) {
        if (!shapes[i]) {
            shapes[i] = shapes[shapes.size() - 1];
            shapes.pop_back();
            continue;  // the moved entry still needs checking
        }
        for (int j = i + 1; j < shapes.size();) {
            if (shapes[j] == shapes[i]) {
                shapes[j] = shapes[shapes.size() - 1];
                shapes.pop_back();
            } else {
                ++j;
            }
        }
        ++i;
    }
}

void btShapeDisposalList::addChildren(btCollisionShape* shape, bool unique, bool includeSelf) {
    if (includeSelf) {
        if (unique) {
            if (!shape) return;
            if (shapes.findLinearSearch(shape) == shapes.size()) shapes.push_back(shape);
        } else {
            shapes.push_back(shape);
        }
    }
    if (!shape) return;
    btAlignedObjectArray<btCollisionShape*> children;
    directChildren(shape, children);
    for (int i = 0; i < children.size(); ++i) addChildren(children[i], unique, true);
}

void btShapeDisposalList::expand(bool unique) {
    const int n = shapes.size();
    for (int i = 0; i < n; ++i) addChildren(shapes[i], unique, false);
}

void btShapeDisposalList::deleteAll() {
    compact();
    expand(true);
    // Children normally follow their parents, so deleting from the end
    // destroys them first; disposeShape also covers a child that was listed
    // before its parent.
    std::unordered_set<btCollisionShape*> pending;
    for (int i = 0; i < shapes.size(); ++i)
        if (shapes[i]) pending.insert(shapes[i]);
    for (int i = shapes.size() - 1; i >= 0; --i)
        if (shapes[i] && pending.count(shapes[i])) disposeShape(shapes[i], pending, callback);
    shapes.clear();
}
