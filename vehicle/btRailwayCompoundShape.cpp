/*
 * Turns a line of track points into pairs of rail boxes. Each accepted point becomes one segment,
 * each segment one rail pair per track, and each rail either reuses a recent box of nearly the
 * same size or makes a new one. currentFrame carries the end of one segment to the start of the
 * next, while startFrame is kept for closing the loop. Drawing can be set up before or after
 * laying rails, since existing boxes are covered at once and later ones as they are made.
 */
#include "vehicle/btRailwayCompoundShape.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>

#include "mesh/btTriangleMeshEx.h"
#include "render/GL_MyShapeDrawer.h"

namespace {

// Points closer than this (squared, 0.1 apart) make no segment.
const btScalar minSegmentLength2 = btScalar(0.01);

btVector3 lateralAxis(const btTransform& frame) { return frame.getBasis().getColumn(0); }

btVector3 boxHalfExtents(const btCollisionShape* box) {
    return static_cast<const btBoxShape*>(box)->getHalfExtentsWithMargin();
}

}  // namespace

// The true passed to the base turns on the compound's dynamic AABB tree. Both frames are
// placeholders until the first addPoints.
btRailwayCompoundShape::btRailwayCompoundShape(btScalar halfGauge, btScalar railHalfWidth, btScalar railHalfHeight,
                                               btScalar halfTrackGap, unsigned short numTracks, int shapeSearchDepth,
                                               btScalar shapeMatchTolerance)
    : btCompoundShape(true),
      halfGauge(halfGauge),
      railHalfWidth(railHalfWidth),
      railHalfHeight(railHalfHeight),
      currentFrame(btTransform::getIdentity()),
      startFrame(btTransform::getIdentity()),
      halfTrackGap(halfTrackGap),
      numTracks(numTracks),
      shapeSearchDepth(shapeSearchDepth),
      shapeMatchTolerance(shapeMatchTolerance),
      numOfCreatedDifferentBoxShapes(0),
      graphicsBoxShape(nullptr),
      graphicsBoxHalfExtents(1, 1, 1),
      graphicsDrawer(nullptr) {}

btRailwayCompoundShape::~btRailwayCompoundShape() { delete graphicsBoxShape; }

btQuaternion btRailwayCompoundShape::rotationForDirection(const btVector3& direction) {
    const btScalar yaw = btAtan2(direction.x(), direction.z());
    const btScalar pitch =
        btAtan2(direction.y(), btSqrt(direction.x() * direction.x() + direction.z() * direction.z()));
    // The pitch is negated because a positive turn about x tips z downwards: direction (0, 1, 1)
    // has a pitch of 45 degrees and needs -45 about x. No roll is added, so the lateral axis stays
    // horizontal.
    return btQuaternion(btVector3(0, 1, 0), yaw) * btQuaternion(btVector3(1, 0, 0), -pitch);
}

void btRailwayCompoundShape::addPoints(const btVector3* points, int count) {
    if (!points || count < 1) return;
    // A first call with a single point adds no child, so the next call starts the line afresh at
    // its own first point.
    if (getNumChildShapes() == 0) {
        startFrame.setOrigin(points[0]);
        currentFrame.setOrigin(points[0]);
        if (count >= 2) {
            const btQuaternion rotation = rotationForDirection(points[1] - points[0]);
            startFrame.setRotation(rotation);
            currentFrame.setRotation(rotation);
        }
    }
    for (int i = 0; i < count; ++i) {
        // Distance is measured from the last accepted point, so skipped points do not move the
        // line. On the first call points[0] is at distance zero and drops out here; on later calls
        // it is a point like any other.
        if (points[i].distance2(currentFrame.getOrigin()) >= minSegmentLength2) addSegment(points[i]);
    }
}

void btRailwayCompoundShape::addSegment(const btVector3& point, const btTransform* endOrientation) {
    const btTransform next(rotationForDirection(point - currentFrame.getOrigin()), point);
    const bool odd = numTracks % 2 == 1;
    if (odd) addRailPair(currentFrame, next, endOrientation);

    const btScalar spacing = halfTrackGap + halfGauge;
    // The start uses the lateral axis the previous segment ended with, so each track's centre line
    // continues from where it stopped, even at a bend.
    const btVector3 startLateral = lateralAxis(currentFrame);
    const btVector3 endLateral = lateralAxis(endOrientation ? *endOrientation : next);
    for (int k = 1; k <= numTracks / 2; ++k) {
        // With the default sizes spacing is 2.625: two tracks lie at +-2.625, four also at
        // +-7.875, and three at 0 and +-5.25.
        const btScalar a = odd ? 2 * spacing * btScalar(k) : spacing + 2 * spacing * btScalar(k - 1);
        for (int side = 0; side < 2; ++side) {
            const btScalar d = side == 0 ? a : -a;
            const btVector3 start = currentFrame.getOrigin() + d * startLateral;
            const btVector3 end = next.getOrigin() + d * endLateral;
            // In a bend a side track runs in a slightly different direction from the centre line,
            // so its boxes are turned along its own start and end.
            const btTransform endFrame(rotationForDirection(end - start), end);
            addRailPair(btTransform(currentFrame.getBasis(), start), endFrame, endOrientation);
        }
    }
    // Advanced only after every track is laid, because all of them start from the old frame.
    currentFrame = next;
}

btCollisionShape* btRailwayCompoundShape::newBox(const btVector3& halfExtents) {
    btCollisionShape* box = new btBoxShape(halfExtents);
    boxShapes.push_back(box);
    ++numOfCreatedDifferentBoxShapes;
    // Boxes made before setupGraphics are skipped here and get their mesh from its closing loop.
    if (graphicsDrawer && graphicsBoxShape) shareGraphics(box);
    return box;
}

void btRailwayCompoundShape::addRailPair(const btTransform& start, const btTransform& end,
                                         const btTransform* endOrientation) {
    const btVector3 endLateral = lateralAxis(endOrientation ? *endOrientation : end);
    const btVector3 startLateral = lateralAxis(start);
    const btVector3 railEnds[2][2] = {
        {start.getOrigin() + halfGauge * startLateral, end.getOrigin() + halfGauge * endLateral},  // right
        {start.getOrigin() - halfGauge * startLateral, end.getOrigin() - halfGauge * endLateral},  // left
    };
    const btVector3 up = end.getBasis().getColumn(1);
    btVector3 wanted[2];
    btTransform transforms[2];
    for (int r = 0; r < 2; ++r) {
        // Each rail has its own length: in a bend the outer one is longer, so the two may need
        // different boxes.
        wanted[r] = btVector3(railHalfWidth, railHalfHeight, railEnds[r][0].distance(railEnds[r][1]) / 2);
        // Raised by its half height: the rail's bottom lies on the track line.
        transforms[r] = btTransform(end.getBasis(), (railEnds[r][0] + railEnds[r][1]) / 2 + railHalfHeight * up);
    }

    btCollisionShape* boxes[2] = {nullptr, nullptr};
    // The newest boxes are tried first. The tolerance is a squared distance, so with the default
    // 0.01 and equal cross-sections a reused box may differ by just under 0.1 in half length.
    const int oldest = btMax(0, boxShapes.size() - shapeSearchDepth);
    for (int i = boxShapes.size() - 1; i >= oldest && !(boxes[0] && boxes[1]); --i) {
        const btVector3 halfExtents = boxHalfExtents(boxShapes[i]);
        for (int r = 0; r < 2; ++r) {
            if (!boxes[r] && halfExtents.distance2(wanted[r]) < shapeMatchTolerance) boxes[r] = boxShapes[i];
        }
    }
    if (!boxes[0]) boxes[0] = newBox(wanted[0]);
    // On a straight segment both rails are equally long, so the left one shares the right one's
    // box instead of adding a second.
    if (!boxes[1]) boxes[1] = wanted[1].distance2(wanted[0]) < shapeMatchTolerance ? boxes[0] : newBox(wanted[1]);

    addChildShape(transforms[0], boxes[0]);
    addChildShape(transforms[1], boxes[1]);
}

void btRailwayCompoundShape::closeLoop() {
    if (getNumChildShapes() <= 2) return;
    if (startFrame.getOrigin().distance2(currentFrame.getOrigin()) >= minSegmentLength2) {
        const btTransform first = startFrame;
        // Passing the first frame makes the closing rails end on the lateral axis the first
        // segment began with, rather than on their own. Afterwards currentFrame is at the first
        // point, so a repeated call adds nothing.
        addSegment(first.getOrigin(), &first);
    }
}

void btRailwayCompoundShape::shareGraphics(btCollisionShape* box) {
    graphicsDrawer->shareShapeGraphics(box, graphicsBoxShape);
    btMeshGraphicsOptions* options = graphicsDrawer->getShapeGraphicsOptions(box);
    if (!options) return;
    const btVector3 halfExtents = boxHalfExtents(box);
    // The scale is box size over template size per axis; a rail half as long as the template gets
    // 0.5 along z.
    options->scaling =
        btVector3(halfExtents.x() / graphicsBoxHalfExtents.x(), halfExtents.y() / graphicsBoxHalfExtents.y(),
                  halfExtents.z() / graphicsBoxHalfExtents.z());
    options->scaling[3] = 0;
}

void btRailwayCompoundShape::setupGraphics(GL_MyShapeDrawer* drawer, bool flatNormals, unsigned int texId,
                                           btScalar repeatU, btScalar repeatV, btScalar offsetU, btScalar offsetV) {
    if (!drawer) return;
    // The top and the two sides: the bottom and the ends are never seen.
    btTriangleMeshEx bar;
    // The mesh is built before any member changes, so a failure here leaves the earlier graphics
    // setup in place.
    if (!bar.addBox(btVector3(railHalfWidth, railHalfHeight, 15), texId > 0, repeatU, repeatV, offsetU, offsetV, 3))
        return;
    btMeshSubPart& part = bar.meshSubParts[0];
    part.material.setFromColor(0.424802f, 0.366001f, 0.421578f, true, 0.5f, 0.35f, 0.03125f);
    if (texId > 0) part.texId = texId;

    graphicsDrawer = drawer;
    graphicsBoxHalfExtents = bar.getHalfExtents();
    // These extents are divisors in shareGraphics, so they are kept above zero.
    for (int i = 0; i < 3; ++i) graphicsBoxHalfExtents[i] = btMax(graphicsBoxHalfExtents[i], btScalar(1e-6));
    graphicsBoxHalfExtents[3] = 0;
    delete graphicsBoxShape;
    graphicsBoxShape = new btBoxShape(graphicsBoxHalfExtents);
    drawer->attachShapeMesh(graphicsBoxShape, bar, flatNormals, btVector3(1, 1, 1));
    if (btMeshGraphicsOptions* options = drawer->getShapeGraphicsOptions(graphicsBoxShape))
        options->avoidGlNormalizeCallsWhenScaling = true;
    for (int i = 0; i < boxShapes.size(); ++i) shareGraphics(boxShapes[i]);
}
