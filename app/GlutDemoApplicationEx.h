#pragma once
// The application the demo scene derives from. It owns the physics world and
// all its parts, holds the camera as a full transform from which it builds
// the view and projection matrices itself, grabs bodies with the right mouse
// button, shoots boxes with the middle one, draws frames with frustum culling
// and stencil shadows through the textured mesh drawer, and renders the
// ray-cast screenshot. Camera angles are degrees; window pixels have y down.
// This header includes no GL header.
#include <LinearMath/btAlignedObjectArray.h>
#include <LinearMath/btTransform.h>
#include <LinearMath/btVector3.h>

#include <functional>
#include <memory>

#include "app/GlutDemoApplication.h"
#include "app/ShadowReceivers.h"
#include "app/ShadowVolumeScissor.h"
#include "mesh/btShapeDisposalList.h"
#include "render/GL_MyShapeDrawer.h"
#include "render/ShadowCasterBatch.h"
#include "render/ShadowDarkeningTarget.h"
#include "render/ShadowDepthMaps.h"
#include "render/ShadowMapFit.h"
#include "render/ShadowSweepCover.h"
#include "render/ShadowVolumeBatch.h"

class btBroadphaseInterface;
class btCollisionConfiguration;
class btCollisionDispatcher;
class btCollisionObject;
class btConstraintSolver;
class btGhostPairCallback;
class RaycastShapes;
class RaycastWorkers;
struct btSoftBodyWorldInfo;

// Back-face culling outside the shadow passes (always on).
extern bool cullFaces;
// The ray-cast screenshot tests an object's shape only when the ray reaches
// its broadphase box before the best hit so far (same image, fewer tests).
extern bool raycastBoundsTest;
// Shadow volumes are scissored to the window box of what can show above
// shadowFloor (same stencil, far fewer fragments).
extern bool shadowVolumeScissor;
// While the floor hides the deep part of the volumes: the volumes are swept
// only down to it and drawn from one vertex array, and the darkening pass is
// scissored to where a volume can have marked the stencil. Off: each object's
// volume is drawn whole through the drawer and every object darkened.
extern bool shadowPassesFast;
// In the fast passes: an object whose shadow reaches less than a quarter
// pixel past its own outline on the floor casts none (rails far off).
extern bool shadowSkipsSlivers;
// In the fast passes: the darkening pass draws only the objects whose window
// box meets some volume's box (the others cannot be shadowed; same picture).
extern bool shadowDarkensReceiversOnly;
// In the fast passes: a hull whose sweep lies inside the sweep of another
// hull of the same object is left out. Off: exact only where the hulls are
// drawn (collision shapes); a model's mesh does not hide all of a hull, and a
// view ray entering the covering sweep through that hull's top is not counted.
extern bool shadowDropsCoveredHulls;
// In the fast passes: each silhouette point is swept only to one level under
// the floor rather than all by the same length (same stencil where it shows).
extern bool shadowCutsAtFloor;
// In the fast passes: the lit pass writes each fragment's shadow colour too,
// and a stencilled copy of it replaces the darkening pass's second drawing
// of the receivers (where the context offers it: see ShadowDarkeningTarget).
extern bool shadowDarkensInOnePass;
// The one pass even where it is the slower way (tests, the bench's comparisons).
extern bool shadowOnePassWhereItCosts;
// In the fast passes: each decomposed object's volume is the union of its
// hulls' sweeps (no side inside another hull's sweep) instead of one volume
// per hull. Off: where a side runs nearly in a drawn face along a hull seam
// the depth test decides pixels either way, and some views differ by more
// than that (see the benchmark's "hulls merged or not").
extern bool shadowMergesHulls;
// In the fast passes: a side wholly outside the view volume (behind the eye,
// beside the window) is not sent; GL would clip it to nothing.
extern bool shadowClipsSides;
// In the fast passes: silhouette corners within 0.4 of a hull's margin of the
// line between their neighbours are left out (one side instead of several
// along each rounded box edge).
extern bool shadowStraightensSilhouettes;

// In the fast passes: the shadows from depth maps of the casters and one lit
// pass that shades them, where the context and the fit allow (see
// drawShadowedWithMaps). Off (the default): the stencil volumes. On llvmpipe
// neither is faster throughout (the maps took from 26 % less to 13 % more
// wall time than the volumes, by window size and core count), and the maps
// sample shadow edges at texels: over the benchmark's views 0.2 to 0.3 % of
// the pixels differ from the reference frame (the stencil passes 0.05 %), in
// close views of the forklift up to 1 %, where its model lies inside its hulls.
extern bool shadowUsesDepthMaps;

// How the application's camera starts. With freeCamera false only the orbit
// camera is used and the rest merely seeds cameraTransform.
ATTRIBUTE_ALIGNED16(struct) CameraSetup {
    BT_DECLARE_ALIGNED_ALLOCATOR();

    bool freeCamera = false;
    btVector3 position = btVector3(0, 0, 0);  // free-flight start position
    float yaw = 0;                            // degrees, about y
    float pitch = 0;                          // degrees, about x
    float roll = 0;                           // degrees, about z
    float moveSpeed = 1;                      // free-flight speed factor
};

class GlutDemoApplicationEx : public GlutDemoApplication {
public:
    explicit GlutDemoApplicationEx(CameraSetup setup = CameraSetup());
    // Releases every footprint, display list and texture (needs the GL
    // context), the ray-cast image, and the world if it still exists.
    ~GlutDemoApplicationEx() override;

    // --- Replaced operations of the application core.
    void setupPhysics() override {}
    // The core's set-up, then a sky-blue clear colour, texturing on and a 0.1 near plane.
    void initGraphics() override;
    // computeCamera, the orthographic matrix when in ortho mode, loadViewMatrix.
    void updateView() override;
    // Also builds the textured box mesh shown for shot boxes.
    void ensureShootShape() override;
    // Shoots a 1 kg box with continuous collision detection from the eye
    // (from the view plane in ortho mode) towards target at shootSpeed.
    void launchBox(const btVector3& target) override;
    // The shot itself: a box from start along the unit direction at speed (m/s).
    void shootBox(const btVector3& start, const btVector3& direction, float speed);
    // Grabs the dynamic body the ray from -> to hits first, if any.
    void grabAlong(const btVector3& from, const btVector3& to);
    // Moves the grabbed point onto the ray from -> to, at its grab distance.
    void dragAlong(const btVector3& from, const btVector3& to);
    // '.', 'R', 'r', 'o' and 'a'; the rest goes to the core's key map.
    void onKeyDown(unsigned char key, int x, int y) override;
    void onSpecialKeyDown(int key, int x, int y) override;
    void onResize(int w, int h) override;
    void onMouseButton(int button, int state, int x, int y) override;
    void onMouseMotion(int x, int y) override;
    void drawFrame() override;

    // --- New operations.

    // Collision configuration, dispatcher, dynamic-tree broadphase, sequential
    // impulse solver and the world, gravity (0, -10, 0), GImpact and the ghost
    // pair callback. softBody makes the soft-rigid variants.
    virtual void createWorld(bool softBody);
    // Deletes every constraint, object, motion state, object graphics record
    // and shape (each shape once, through shapeList), then the world and its
    // parts. releaseDrawer also installs a fresh textured drawer and a new
    // shooting shape will be made on the next shot.
    virtual void destroyWorld(bool releaseDrawer);
    virtual void teardownPhysics() {}
    // Writes cameraTransform, cameraPosition, cameraTarget and cameraUp; the
    // rest of the application reads only these. Here: the orbit camera.
    virtual void computeCamera();
    // w or h <= 0 means the window's size; nothing happens while that is 0.
    virtual void loadProjectionMatrix(int w, int h);
    virtual void loadViewMatrix();
    // direction <= 0 zooms out, otherwise in.
    virtual void onMouseWheel(int wheel, int direction, int x, int y);
    // pass 0: lit; 1: shadow volumes; 2: the darkening of shadowed pixels.
    virtual void drawObjects(int pass);
    // Casts one ray per pixel of the small image, uploads it and shows it.
    virtual void captureRaycastImage();
    // Free-flight camera: angle changes in degrees (yaw about the world's up,
    // pitch about the camera's x axis, roll about its viewing direction) and a
    // displacement in the camera's frame, scaled by cameraSetup.moveSpeed.
    virtual void turnFreeCamera(float yaw, float pitch, float roll);
    virtual void moveFreeCamera(const btVector3& displacement);

    // --- Non-virtual operations.

    // World point that the ray through window pixel (x, y) reaches at depth
    // farPlane. In ortho mode the ray starts at result - farPlane * viewing direction.
    btVector3 rayTargetAt(int x, int y) const;
    // Start of the ray through a pixel that ends at to: the eye, or the
    // matching point on the view plane in ortho mode.
    btVector3 rayOriginFor(const btVector3& to) const;
    // A fresh GL_MyShapeDrawer with the checker texture on, shadows on, and no
    // ray-cast image.
    void installTexturedDrawer();
    // Refreshes visibleObjects and viewProjectionMatrix.
    void cullVisibleObjects();
    // viewProjectionMatrix = projectionMatrix * viewMatrix.
    void updateViewProjection();
    // The window rectangle each shadow volume of this frame is scissored to;
    // false when the floor hides nothing in this view. In the shadow pass only.
    bool beginShadowScissor(const btAlignedObjectArray<btCollisionObject*>& drawn, ShadowVolumeScissor& scissor) const;
    // The fast shadow passes (shadowPassesFast): gathers this frame's
    // volumes into shadowBatch and shadowReceivers; false when the floor
    // hides nothing in this view and the passes are drawn as drawObjects does.
    bool gatherShadowVolumes();
    // One gathering of the volumes of objects, leaving out covered hulls if
    // leaveOut; false (part gathered) when the eye turns out to be next to a volume.
    bool gatherVolumes(const btAlignedObjectArray<btCollisionObject*>& objects, bool leaveOut);
    // Both stencil sweeps of the gathered volumes at once: front faces count
    // up and back faces down, wrapping around shadowStencilBias (to which
    // the stencil is cleared), so that a pixel is shadowed when its count
    // ends above the bias, as the two clamped sweeps leave it above 0.
    void drawGatheredShadowVolumes();
    static const int shadowStencilBias = 128;
    void drawVolumesThroughDrawer();
    // The darkening pass over the window box where volumes were drawn.
    void drawShadowedObjects();
    // The same in one pass: the shadow colours the lit pass left in
    // shadowDarkening copied where shadowed, then the frame to the window.
    void darkenInOnePass(bool gathered);
    bool floorHidesItsVolume(const btAlignedObjectArray<btCollisionObject*>& drawn) const;
    // The shadowed frame from depth maps: the casters of drawn (as the
    // volumes gather them) fitted, their maps drawn, then the lit pass
    // shading the shadows. False, nothing drawn, where the stencil passes
    // must draw it: no support in the context, no fit, wireframe.
    bool drawShadowedWithMaps();
    // Fits shadowFit to the casters of drawn and fills shadowCasters; false when no fit.
    bool fitShadowMaps(const btAlignedObjectArray<btCollisionObject*>& drawn);
    // The transform the shadow passes take an object at (its graphics one).
    static btTransform shadowTransform(const btCollisionObject* object);
    // The ray-cast image as a quad in the current model-view frame.
    void drawRaycastOverlay(float left, float top, float right, float bottom);

    // The installed drawer (always a GL_MyShapeDrawer).
    GL_MyShapeDrawer* texturedDrawer() const { return static_cast<GL_MyShapeDrawer*>(shapeDrawer); }

    // Shape-level mesh attachment on the installed drawer (see GL_MyShapeDrawer).
    btMeshGraphicsOptions* getShapeGraphicsOptions(btCollisionShape* shape) {
        return texturedDrawer()->getShapeGraphicsOptions(shape);
    }
    void attachShapeMesh(btCollisionShape* shape, const btTriangleMeshEx& mesh, bool flatNormals,
                         const btVector3& scaling, const btAlignedObjectArray<btMeshMaterial*>* materials = nullptr,
                         const btAlignedObjectArray<unsigned int>* textures = nullptr,
                         const btAlignedObjectArray<int>* subParts = nullptr) {
        texturedDrawer()->attachShapeMesh(shape, mesh, flatNormals, scaling, materials, textures, subParts);
    }
    void attachShapeMeshWithMaterial(btCollisionShape* shape, const btTriangleMeshEx& mesh, bool flatNormals,
                                     const btVector3& scaling, btMeshMaterial* material) {
        texturedDrawer()->attachShapeMeshWithMaterial(shape, mesh, flatNormals, scaling, material);
    }
    void attachShapeMeshWithTexture(btCollisionShape* shape, const btTriangleMeshEx& mesh, bool flatNormals,
                                    const btVector3& scaling, unsigned int texId) {
        texturedDrawer()->attachShapeMeshWithTexture(shape, mesh, flatNormals, scaling, texId);
    }
    void attachShapeMeshWithMaterialAndTexture(btCollisionShape* shape, const btTriangleMeshEx& mesh, bool flatNormals,
                                               const btVector3& scaling, btMeshMaterial* material, unsigned int texId) {
        texturedDrawer()->attachShapeMeshWithMaterialAndTexture(shape, mesh, flatNormals, scaling, material, texId);
    }
    void shareShapeGraphics(btCollisionShape* shape, btCollisionShape* source) {
        texturedDrawer()->shareShapeGraphics(shape, source);
    }
    void copyShapeGraphicsToObject(btCollisionObject* object, btCollisionShape* shape) {
        texturedDrawer()->copyShapeGraphicsToObject(object, shape);
    }
    static btVector3 getShapeHalfExtents(const btCollisionShape* shape) {
        return GL_MyShapeDrawer::getShapeHalfExtents(shape);
    }

    // --- Camera maths, GL-free. Matrices are 16 floats, column-major.

    // Basis of the Euler rotation: yaw about y, pitch about x, roll about z (degrees).
    static btMatrix3x3 eulerBasis(float yaw, float pitch, float roll);
    // Inverse of the camera transform with its columns 0 and 2 negated.
    static void computeViewMatrix(const btTransform& camera, float out[16]);
    // The projection loadProjectionMatrix loads for a w x h viewport.
    void computeProjectionMatrix(int w, int h, float out[16]) const;

    bool frustumCullingEnabled;
    // Filter groups that culling collects: every group but 16.
    short cullGroupMask;
    btAlignedObjectArray<btCollisionObject*> visibleObjects;  // not owned
    float viewMatrix[16];
    float projectionMatrix[16];
    float viewProjectionMatrix[16];
    // Column 0: camera x (to the left of the screen), column 1: up, column 2:
    // viewing direction; origin: the eye.
    btTransform cameraTransform;
    float fieldOfView;            // vertical, degrees
    unsigned int raycastTexture;  // GL name, 0 = none
    int raycastBaseSize;          // longer side of the image
    int raycastWidth;
    int raycastHeight;
    // raycastWidth x raycastHeight luminance bytes, row 0 at the bottom; owned (new[]).
    unsigned char* raycastPixels;
    bool raycastShown;
    // The capture's worker threads, kept between captures (made at the first).
    std::shared_ptr<RaycastWorkers> raycastWorkers;
    // The exact tests' hull planes, kept between captures (made at the first).
    std::shared_ptr<RaycastShapes> raycastShapes;
    // An object whose box top is a horizontal face drawn opaque over the whole
    // box (the ground). Shadow volumes are cut to what can show above it.
    // Not owned; whoever removes the object from the world clears this.
    const btCollisionObject* shadowFloor;
    // This frame's gathered shadow volumes: the batch, the objects whose
    // volumes the drawer draws (concave parts), and the window box of all.
    ShadowVolumeScissor shadowScissor;
    ShadowVolumeBatch shadowBatch;
    ShadowSweepCover shadowCover;
    ShadowSweepUnion shadowUnion;
    int shadowObjectsMerged = 0;  // objects of this frame's volumes swept as one union
    int shadowHullsLeftOut = 0;  // hulls of this frame's volumes left out as covered
    // The floor's volume can mark no pixel of what is drawn (its own far rim
    // aside): it is not drawn, and the darkening is kept to the others' boxes.
    bool shadowFloorHidden = false;
    btAlignedObjectArray<btCollisionObject*> shadowDrawnByDrawer;
    int shadowBox[4] = {0, 0, 0, 0};
    // Each gathered volume's window box; while shadowReceiversOnly is set,
    // the darkening pass draws only the objects that may meet one.
    ShadowReceivers shadowReceivers;
    bool shadowReceiversOnly = false;
    int shadowObjectsSkipped = 0;  // by the last darkening pass
    // The offscreen frame of shadowDarkensInOnePass; the last frame used it.
    ShadowDarkeningTarget shadowDarkening;
    bool shadowDarkenedInOnePass = false;
    // The depth-map shadows: where the maps lie, the casters' triangles,
    // the maps, and the objects fitted this frame; the last frame used them.
    ShadowMapFit shadowFit;
    ShadowCasterBatch shadowCasters;
    ShadowDepthMaps shadowMaps;
    btAlignedObjectArray<const btCollisionObject*> shadowCasterObjects;
    btAlignedObjectArray<btVector3> shadowObjectMin, shadowObjectMax;  // per object drawn
    int shadowMapSize = 2048;  // texels a side, at most
    bool shadowDrawnWithMaps = false;
    // Called in a shadowed frame after each pass with its name ("gather",
    // "lit", "volumes", "darkening"; "gather", "maps", "lit" from depth
    // maps), and after the lit pass of an
    // unshadowed one: the bench fences and times the passes. Empty: nothing.
    std::function<void(const char*)> shadowPassDone;
    CameraSetup cameraSetup;  // freeCamera and moveSpeed are live settings
    float freeCameraRoll;
    btBroadphaseInterface* broadphase;                 // owned
    btCollisionDispatcher* dispatcher;                 // owned
    btConstraintSolver* solver;                        // owned
    btCollisionConfiguration* collisionConfiguration;  // owned
    btSoftBodyWorldInfo* softBodyWorldInfo;            // owned; soft-body worlds only
    btShapeDisposalList shapeList;
    // Object-linear texture generation is set up for the checker texture;
    // shared with the textured drawer.
    bool texGenActive;
    btGhostPairCallback* ghostPairCallback;  // owned
};
