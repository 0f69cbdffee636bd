#pragma once
// Rails from a polyline of track points: per segment and track, two long thin
// boxes (right rail, then left rail) as children of a compound. Lays several
// parallel tracks, closes a loop without a kink, reuses box shapes of equal
// size and can give every rail box one shared drawing mesh. A builder only:
// the scene turns its children into static objects and deletes it.
//
// Frames: z along the direction of travel, x the horizontal lateral axis, y
// up. No GL header here; setupGraphics needs a current GL context.
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <LinearMath/btAlignedObjectArray.h>
#include <LinearMath/btTransform.h>

class GL_MyShapeDrawer;

ATTRIBUTE_ALIGNED16(class) btRailwayCompoundShape : public btCompoundShape {
public:
    BT_DECLARE_ALIGNED_ALLOCATOR();

    // Lengths in world units. Neighbouring track centre lines lie
    // 2 * (halfTrackGap + halfGauge) apart. Boxes are reused when the squared
    // distance of their half extents to the wanted ones is below
    // shapeMatchTolerance, searching the shapeSearchDepth newest boxes.
    btRailwayCompoundShape(btScalar halfGauge = 1.5f, btScalar railHalfWidth = 0.075f, btScalar railHalfHeight = 0.15f,
                           btScalar halfTrackGap = 1.125f, unsigned short numTracks = 2, int shapeSearchDepth = 50,
                           btScalar shapeMatchTolerance = 0.01f);
    // Deletes graphicsBoxShape only: the rail boxes belong to whoever uses the
    // children (the compound never deletes child shapes).
    ~btRailwayCompoundShape() override;

    const char* getName() const override { return "btRailwayCompoundShape"; }

    // Extends the polyline; points closer than 0.1 to the previous one are
    // skipped. The first call on an empty compound starts the line at
    // points[0], heading to points[1].
    void addPoints(const btVector3* points, int count);
    // One segment from currentFrame to point, for every track. With an end
    // orientation, the segment ends square to its lateral axis.
    void addSegment(const btVector3& point, const btTransform* endOrientation = nullptr);
    // The right and left rail of one track from frame start to frame end
    // (rails halfGauge either side of the frames' origins, along their x).
    void addRailPair(const btTransform& start, const btTransform& end, const btTransform* endOrientation = nullptr);
    // Joins the last point to the first, ending with the first frame's
    // lateral axis. Nothing with two children or fewer or when already closed.
    void closeLoop();

    // One bar mesh (top and sides, steel colour, textured when texId > 0) for
    // every rail box made so far and later, scaled per box. A null drawer
    // changes nothing.
    void setupGraphics(GL_MyShapeDrawer * drawer, bool flatNormals, unsigned int texId, btScalar repeatU,
                       btScalar repeatV, btScalar offsetU, btScalar offsetV);

    // Rotation whose z axis points along direction (yaw about y, then pitch).
    static btQuaternion rotationForDirection(const btVector3& direction);

    btScalar halfGauge;
    btScalar railHalfWidth;
    btScalar railHalfHeight;
    btTransform currentFrame;  // at the last point reached, z along the last segment
    btTransform startFrame;    // at the first point (closes the loop)
    btScalar halfTrackGap;
    unsigned short numTracks;
    int shapeSearchDepth;
    btScalar shapeMatchTolerance;
    int numOfCreatedDifferentBoxShapes;
    btAlignedObjectArray<btCollisionShape*> boxShapes;  // creation order; not owned
    btCollisionShape* graphicsBoxShape;                 // owned template box with the shared mesh
    btVector3 graphicsBoxHalfExtents;
    GL_MyShapeDrawer* graphicsDrawer;  // set by setupGraphics; not owned

private:
    btCollisionShape* newBox(const btVector3& halfExtents);
    void shareGraphics(btCollisionShape * box);
};
