#pragma once
// Collects collision shapes to destroy, adds every child reachable through
// compounds, scaled triangle meshes and uniform-scaling shapes (which Bullet
// does not delete with their parents), and deletes each shape exactly once,
// children before parents. The list owns what it holds. GL-free.
#include <LinearMath/btAlignedObjectArray.h>

#include <functional>

class btCollisionShape;

class btShapeDisposalList {
public:
    // Shapes to delete; may hold duplicates and nulls until compacted.
    btAlignedObjectArray<btCollisionShape*> shapes;
    // Called with each shape just before it is deleted (e.g. to free the
    // drawer's record in its user pointer); none by default.
    std::function<void(btCollisionShape*)> callback;

    btShapeDisposalList() = default;
    btShapeDisposalList(const btShapeDisposalList&) = delete;
    btShapeDisposalList& operator=(const btShapeDisposalList&) = delete;
    // Deletes everything still held.
    virtual ~btShapeDisposalList();

    void append(btCollisionShape* shape) { shapes.push_back(shape); }

    // Removes nulls and duplicate pointers; the survivors' order is not kept.
    // A null left in the last slot may survive.
    void compact();

    // Appends shape (when includeSelf) and everything below it. With unique,
    // only shapes not yet in the list are appended.
    void addChildren(btCollisionShape* shape, bool unique, bool includeSelf);

    // addChildren of each entry present now, without re-adding the entry.
    void expand(bool unique);

    // Compacts, expands, deletes every shape once (children first) and
    // empties the list.
    void deleteAll();
};
