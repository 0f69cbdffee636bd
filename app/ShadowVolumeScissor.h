#pragma once
// Window rectangles that bound where a shadow volume can change the stencil.
//
// A volume is the silhouette of an object swept along the light direction,
// far below the ground. Under llvmpipe the hidden parts of those sweeps cost
// most of a shadowed frame, although their fragments all fail the depth test.
// When the camera looks at an opaque floor from above, a fragment deeper than
// the floor along its view ray can only fail the depth test, so the volume's
// sweep is needed only down to a margin below the floor; scissoring each
// volume to the window box of that part leaves the stencil as it was. The
// geometry drawn is unchanged: the scissor only drops fragments. (Those it
// drops include the odd one that llvmpipe, interpolating depth across a long
// sliver of a volume, lets through the ground: a lone stray shadow pixel.)
// GL-free.
#include <LinearMath/btVector3.h>

// A horizontal rectangle, top face of an opaque object drawn in the lit pass.
struct ShadowFloor {
    btScalar top = 0;  // world y of the drawn face
    btScalar minX = 0, maxX = 0, minZ = 0, maxZ = 0;
};

// The frame's perspective view.
struct ShadowScissorView {
    btVector3 eye = btVector3(0, 0, 0);
    float viewProjection[16] = {};   // projection * view, column-major
    int viewport[4] = {0, 0, 0, 0};  // x, y, width, height as glViewport
    float nearPlane = 1;
    float farPlane = 10000;
    int depthBits = 24;
    // Tangent of the angle between the viewing direction and the frustum's corner rays.
    float cornerTangent = 1;

    // From the loaded matrices (column-major, a rigid model-view): false
    // unless the projection is a symmetric perspective frustum.
    bool setFromMatrices(const float modelView[16], const float projection[16], const int viewportBox[4],
                         int depthBufferBits);
};

class ShadowVolumeScissor {
public:
    // False when the floor cannot hide anything in this view (the eye close
    // to or below it, no depth buffer); every volume then needs the whole viewport.
    bool begin(const ShadowScissorView& view, const ShadowFloor& floor);

    // Rectangle (x, y, width, height in window pixels, y up, inside the
    // viewport; width or height 0 when nothing can show) outside of which the
    // volume swept by the world vector sweep from a shape inside the world
    // box [boxMin, boxMax] leaves the stencil untouched. False: the whole viewport.
    // kept, if given: the share of the sweep that can show; a volume swept by
    // only kept * sweep marks the stencil as the whole one does. cutLevel, if
    // given: a world height (-SIMD_INFINITY: none) to which every point of the shape
    // may instead be swept, each as far as it falls to that height: what is
    // left out lies under the floor where it does not show, and no view ray
    // to a drawn point passes below that height.
    bool rectangle(const btVector3& boxMin, const btVector3& boxMax, const btVector3& sweep, int rect[4],
                   btScalar* kept = nullptr, btScalar* cutLevel = nullptr) const;

    // Longest window-space length, in pixels, of the sweep that carries the
    // top corners of the world box [boxMin, boxMax] down to the floor's top:
    // how far the shadow on the floor reaches past the box's own outline.
    // Negative when unknown (a corner behind the near plane, the box not
    // above the floor, the sweep not falling).
    btScalar floorShadowReach(const btVector3& boxMin, const btVector3& boxMax, const btVector3& sweep) const;

    // The viewport begin was given.
    const int* viewport() const { return view.viewport; }

private:
    // Eye-space depth that two surfaces need between them for the depth
    // buffer to order them at eye distance distance.
    btScalar depthResolution(btScalar distance) const;
    // Whether the view ray through p (below the floor) meets the floor face on the way.
    bool floorCovers(const btVector3& p) const;

    ShadowScissorView view;
    ShadowFloor floor;
    btScalar cosCorner = 1;
    bool active = false;
};
