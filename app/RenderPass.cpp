// One frame of the extended application: texture-generation set-up for the
// render mode, the camera, frustum culling over the broadphase trees, the lit
// pass or the three stencil-shadow passes, and the overlays.
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <GL/gl.h>
#include <GL/glu.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/BitmapFont.h"
#include "app/DbvtBroadphaseFrustumCulling.h"
#include "app/GlutDemoApplicationEx.h"
#include "app/WindowOverlay.h"
#include "render/btCollisionObjectUserPointer.h"
#include "vehicle/btMyDefaultMotionState.h"

// Back faces are culled outside the shadow passes and after them.
bool cullFaces = true;
bool shadowVolumeScissor = true;
bool shadowPassesFast = true;
bool shadowSkipsSlivers = true;
bool shadowDarkensReceiversOnly = true;
bool shadowDarkensInOnePass = true;
bool shadowOnePassWhereItCosts = false;

namespace {

// Collision-flag bits of our own in the upper part of Bullet's flags word.
const int castsNoShadowFlag = 0x800;
const int notShadowedFlag = 0x1000;

void setTextureGeneration(bool enabled) {
    if (enabled) {
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
    } else {
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
    }
}

btVector3 activationColor(int state) {
    switch (state) {
        case ACTIVE_TAG:
            return btVector3(1, 1, 0.4f);
        case ISLAND_SLEEPING:
            return btVector3(0, 1, 0);
        case WANTS_DEACTIVATION:
            return btVector3(0, 1, 1);
        case DISABLE_SIMULATION:
            return btVector3(1, 1, 0);
        default:
            return btVector3(1, 0, 0);
    }
}

// Scissors an object's shadow volume to what can show of it. One box per
// object: its pieces (the hulls of a decomposed model) lie inside the
// object's box and are swept by the same light, and per-piece boxes, though
// tighter, cost llvmpipe more in state changes than they save in fill. A
// piece whose frame is not rigid (a scaling wrapper) is swept by another
// vector and gets the whole viewport; nothing of an object whose box is
// empty can show, and its pieces are not drawn.
class ShadowScissorBoxes : public ShadowPieceListener {
public:
    ShadowScissorBoxes(const ShadowVolumeScissor& scissor, const int viewport[4]) : scissor(scissor) {
        for (int i = 0; i < 4; ++i) this->viewport[i] = objectBox[i] = viewport[i];
    }
    void beginObject(const btVector3& worldMin, const btVector3& worldMax, const btVector3& light) {
        if (!scissor.rectangle(worldMin, worldMax, light, objectBox))
            for (int i = 0; i < 4; ++i) objectBox[i] = viewport[i];
    }
    bool beforeShadowPiece(const btVector3&, const btVector3&, const btVector3&) override {
        if (objectBox[2] == 0 || objectBox[3] == 0) return false;
        setBox(objectBox);
        return true;
    }
    void beforeUnboundedShadowPiece() override { setBox(viewport); }

private:
    void setBox(const GLint rect[4]) {
        if (rect[0] == box[0] && rect[1] == box[1] && rect[2] == box[2] && rect[3] == box[3]) return;
        for (int i = 0; i < 4; ++i) box[i] = rect[i];
        glScissor(box[0], box[1], box[2], box[3]);
    }

    const ShadowVolumeScissor& scissor;
    GLint viewport[4];
    GLint objectBox[4];
    GLint box[4] = {-1, -1, -1, -1};  // as last set
};

// The world's debug drawing over the models: unlit, untextured and without
// the depth test, so that lines inside a solid model (a wheel's joint, a
// contact under a tyre) show; two pixels wide, so that short ones are seen.
void drawDebugLines(btDynamicsWorld* world) {
    if (!world->getDebugDrawer() || world->getDebugDrawer()->getDebugMode() == 0) return;
    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LINE_BIT);
    glLineWidth(2);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    setTextureGeneration(false);
    glDisable(GL_DEPTH_TEST);
    world->debugDrawWorld();
    glPopAttrib();
}

// Glyph advance and height of the bitmap font, and the overlay's first line.
const int glyphAdvance = 10;
const int overlayLeft = 10;
const int overlayTop = 20;
const int overlayLineStep = 20;

// A dark translucent box behind the overlay's lines (in window pixels, y
// down): the glyphs are added in white and vanish on the bright sky.
void drawOverlayBacking(const std::vector<std::string>& lines) {
    size_t longest = 0;
    for (const std::string& line : lines) longest = std::max(longest, line.size());
    const float left = overlayLeft - 6;
    const float right = overlayLeft + float(longest) * glyphAdvance + 6;
    const float top = overlayTop - 18;
    const float bottom = overlayTop + float(lines.size() - 1) * overlayLineStep + 6;
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0, 0, 0, 0.6f);
    glBegin(GL_QUADS);
    glVertex2f(left, top);
    glVertex2f(left, bottom);
    glVertex2f(right, bottom);
    glVertex2f(right, top);
    glEnd();
    glPopAttrib();
}

bool hasMesh(const btCollisionShape* shape) {
    const ShapeGraphicsRecord* record = GL_MyShapeDrawer::findShapeRecord(shape);
    return record && (record->footprint || record->frameFootprint);
}

}  // namespace

void GlutDemoApplicationEx::drawFrame() {
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    const GLfloat planeS[4] = {1, 0, 0, 0};
    const GLfloat planeT[4] = {0, 0, 1, 0};
    glTexGenfv(GL_S, GL_OBJECT_PLANE, planeS);
    glTexGenfv(GL_T, GL_OBJECT_PLANE, planeT);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);

    texGenActive = renderMode != 2;
    glPushMatrix();
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    if (texGenActive) glScalef(0.025f, 0.025f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    setTextureGeneration(texGenActive);
    glPopMatrix();

    glEnable(GL_LIGHTING);
    glDepthFunc(GL_LESS);
    updateView();

    if (!world) return;
    if (frustumCullingEnabled) cullVisibleObjects();
    shadowDrawnWithMaps = false;

    if (!shadowsEnabled) {
        if (cullFaces) glEnable(GL_CULL_FACE);
        drawObjects(0);
        if (shadowPassDone) shadowPassDone("lit");
    } else if (shadowPassesFast && shadowUsesDepthMaps && drawShadowedWithMaps()) {
        // The lit pass has shaded the shadows.
    } else {
        // The fast passes count around a bias in one two-sided sweep.
        const bool gathered = shadowPassesFast && gatherShadowVolumes();
        if (shadowPassDone) shadowPassDone("gather");
        // The caller has cleared colour and depth, and nothing is drawn yet:
        // the fast passes clear depth again with the stencil, one clear of
        // the whole depth-stencil buffer, which llvmpipe does for less than
        // a stencil-only one (that keeps each pixel's depth).
        // In one pass the frame is drawn offscreen, cleared there.
        const bool onePass = shadowPassesFast && shadowDarkensInOnePass &&
                             (shadowOnePassWhereItCosts || shadowDarkening.pays()) &&
                             shadowDarkening.begin(windowWidth, windowHeight, gathered ? shadowStencilBias : 0);
        shadowDarkenedInOnePass = onePass;
        if (!onePass) {
            if (gathered) glClearStencil(shadowStencilBias);
            glClear(gathered ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : GL_STENCIL_BUFFER_BIT);
            if (gathered) glClearStencil(0);
        }
        if (cullFaces) glEnable(GL_CULL_FACE);
        if (onePass) texturedDrawer()->shadowColorListener = &shadowDarkening;
        drawObjects(0);
        if (onePass) {
            texturedDrawer()->shadowColorListener = nullptr;
            shadowDarkening.endLitPass();
        }
        if (shadowPassDone) shadowPassDone("lit");

        // Shadow volumes into the stencil buffer: front faces count up, back faces down.
        glDisable(GL_LIGHTING);
        glDepthMask(GL_FALSE);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_STENCIL_TEST);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glStencilFunc(GL_ALWAYS, 1, 0xFFFFFFFFu);
        glFrontFace(GL_CCW);
        glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
        if (gathered)
            drawGatheredShadowVolumes();
        else
            drawObjects(1);
        glFrontFace(GL_CW);
        glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
        if (!gathered) drawObjects(1);
        if (shadowPassDone) shadowPassDone("volumes");

        // Darken what lies inside a volume.
        glFrontFace(GL_CCW);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glShadeModel(GL_SMOOTH);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glEnable(GL_LIGHTING);
        glDepthMask(GL_TRUE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CCW);
        glEnable(GL_CULL_FACE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthFunc(GL_LEQUAL);
        glStencilFunc(GL_NOTEQUAL, 0, 0xFFFFFFFFu);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        glDisable(GL_LIGHTING);
        if (onePass)
            darkenInOnePass(gathered);
        else if (gathered)
            drawShadowedObjects();
        else
            drawObjects(2);
        if (shadowPassDone) shadowPassDone("darkening");

        glEnable(GL_LIGHTING);
        glDepthFunc(GL_LESS);
        glDisable(GL_STENCIL_TEST);
        if (cullFaces) glEnable(GL_CULL_FACE);
    }

    drawDebugLines(world);

    if (raycastShown && raycastTexture != 0 && windowHeight > 0) {
        glDisable(GL_LIGHTING);
        if (texGenActive) {
            texGenActive = false;
            glPushMatrix();
            glMatrixMode(GL_TEXTURE);
            glLoadIdentity();
            glMatrixMode(GL_MODELVIEW);
            setTextureGeneration(false);
            glPopMatrix();
        }
        glDisable(GL_DEPTH_TEST);
        glPushMatrix();
        glLoadIdentity();
        glTranslatef(0, 0, -0.25f);
        // Half height of the view at the quad's depth (0.25 in perspective
        // with the 0.1 near plane), so the rectangle is fixed in the window.
        const float tangent = std::tan(fieldOfView * 1.5707964f / 180.0f);
        const float halfHeight = orthoMode ? tangent * cameraDistance : tangent * (nearPlane + 0.15f);
        const float halfWidth = halfHeight * float(windowWidth) / float(windowHeight);
        drawRaycastOverlay(-0.3f * halfWidth, -0.15f * halfHeight, 0.5f * halfWidth, -0.95f * halfHeight);
        glPopMatrix();
        glEnable(GL_DEPTH_TEST);
    }

    if (!(debugMode & debugBitNoHelpText)) {
        glColor3f(0, 0, 0);
        glDisable(GL_LIGHTING);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        gluOrtho2D(0, windowWidth, 0, windowHeight);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glScalef(1, -1, 1);
        glTranslatef(0, float(-windowHeight), 0);
        // Lines cut to the window's width, so that none runs off its right edge.
        const int columns = (windowWidth - 2 * overlayLeft) / glyphAdvance;
        const std::vector<std::string> lines = profileTextLines(columns > 4 ? columns : 5);
        if (!lines.empty()) drawOverlayBacking(lines);
        int y = overlayTop;
        for (const std::string& line : lines) {
            drawString(overlayLeft, y, line.c_str());
            y += overlayLineStep;
        }
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }

    drawWindowOverlay();

    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
}

void GlutDemoApplicationEx::drawObjects(int pass) {
    if (!world) return;
    GL_MyShapeDrawer* drawer = texturedDrawer();
    const btCollisionObjectArray& objects = frustumCullingEnabled ? visibleObjects : world->getCollisionObjectArray();
    const bool meshMode = renderMode % 3 == 2;

    btVector3 boundsMin, boundsMax;
    world->getBroadphase()->getBroadphaseAabb(boundsMin, boundsMax);
    boundsMin -= btVector3(btScalar(1e18), btScalar(1e18), btScalar(1e18));
    boundsMax += btVector3(btScalar(1e18), btScalar(1e18), btScalar(1e18));

    ShadowVolumeScissor scissor;
    const bool scissoring = pass == 1 && beginShadowScissor(objects, scissor);
    GLint savedScissorBox[4] = {0, 0, 0, 0};
    if (scissoring) {
        glGetIntegerv(GL_SCISSOR_BOX, savedScissorBox);
        glEnable(GL_SCISSOR_TEST);
    }
    ShadowScissorBoxes scissorBoxes(scissor, scissor.viewport());
    if (scissoring) drawer->shadowPieceListener = &scissorBoxes;

    for (int i = 0; i < objects.size(); ++i) {
        btCollisionObject* object = objects[i];
        if (!object) continue;
        const int flags = object->getCollisionFlags();
        if (pass == 1 && (flags & castsNoShadowFlag)) continue;
        if (pass == 2 && (flags & notShadowedFlag)) continue;
        btCollisionShape* shape = object->getCollisionShape();

        if (meshMode && shape && object->getUserPointer()) {
            btCollisionObjectUserPointer* objectRecord =
                static_cast<btCollisionObjectUserPointer*>(object->getUserPointer());
            ShapeGraphicsRecord* shapeRecord = drawer->getShapeRecord(shape);
            shapeRecord->frameFootprint = objectRecord->footprint;
            shapeRecord->frameGraphicsOptions = &objectRecord->graphicsOptions;
        }

        // The debug drawer shows the objects in wireframe mode.
        if (debugMode & debugBitWireframe) continue;
        if (!shape) continue;

        btTransform transform;
        const btRigidBody* body = btRigidBody::upcast(object);
        if (body && body->getMotionState()) {
            const btMotionState* motionState = body->getMotionState();
            // A mesh is drawn at the model frame, which a chassis keeps apart from its centre of mass.
            const btMyDefaultMotionState* modelState = meshMode && pass != 1 && hasMesh(shape)
                                                           ? dynamic_cast<const btMyDefaultMotionState*>(motionState)
                                                           : nullptr;
            const btDefaultMotionState* defaultState =
                modelState ? nullptr : dynamic_cast<const btDefaultMotionState*>(motionState);
            if (modelState)
                transform = modelState->getModelTransform();
            else if (defaultState)
                transform = defaultState->m_graphicsWorldTrans;
            else
                motionState->getWorldTransform(transform);
        } else {
            transform = object->getWorldTransform();
        }
        btScalar m[16];
        transform.getOpenGLMatrix(m);

        const btVector3 color = activationColor(object->getActivationState());
        if (pass == 0) {
            if (drawer->shadowColorListener) {
                shadowDarkening.setNotShadowed(flags & notShadowedFlag);
                shadowDarkening.setCasting(!(flags & castsNoShadowFlag));
            }
            drawer->drawShapeInPass(m, shape, color, debugMode, boundsMin, boundsMax, 0);
        } else if (pass == 1) {
            if (scissoring) {
                btVector3 shapeMin, shapeMax;
                shape->getAabb(transform, shapeMin, shapeMax);
                scissorBoxes.beginObject(shapeMin, shapeMax, lightDirection);
            }
            const btVector3 extrusion = transform.getBasis().transpose() * lightDirection;
            drawer->drawShadowVolume(m, extrusion, shape, boundsMin, boundsMax);
        } else {
            // An object that no volume's box meets is not drawn, but the
            // drawer still makes its state changes, so that the next object
            // is drawn in the state it has when every object is.
            btVector3 drawnMin, drawnMax;
            const bool skipped = shadowReceiversOnly && !shadowReceivers.casts(object) &&
                                 drawer->drawnBounds(m, shape, drawnMin, drawnMax) &&
                                 !shadowReceivers.mayReceive(drawnMin, drawnMax);
            shadowObjectsSkipped += skipped;
            drawer->stateOnly = skipped;
            drawer->drawShapeInPass(m, shape, color * 0.3f, 0, boundsMin, boundsMax, 2);
            drawer->stateOnly = false;
        }
    }

    if (scissoring) {
        drawer->shadowPieceListener = nullptr;
        glDisable(GL_SCISSOR_TEST);
        glScissor(savedScissorBox[0], savedScissorBox[1], savedScissorBox[2], savedScissorBox[3]);
    }
}

bool GlutDemoApplicationEx::beginShadowScissor(const btAlignedObjectArray<btCollisionObject*>& drawn,
                                               ShadowVolumeScissor& scissor) const {
    // The floor hides only where the lit pass has drawn it, in perspective.
    if (!shadowVolumeScissor || !shadowFloor || orthoMode || (debugMode & debugBitWireframe)) return false;
    if (drawn.findLinearSearch(const_cast<btCollisionObject*>(shadowFloor)) == drawn.size()) return false;
    const btCollisionShape* floorShape = shadowFloor->getCollisionShape();
    if (!floorShape) return false;
    btVector3 floorMin, floorMax;
    floorShape->getAabb(shadowFloor->getWorldTransform(), floorMin, floorMax);
    ShadowFloor floor;
    floor.top = floorMax.y();
    floor.minX = floorMin.x();
    floor.maxX = floorMax.x();
    floor.minZ = floorMin.z();
    floor.maxZ = floorMax.z();

    GLfloat modelView[16], projection[16], depthRange[2];
    GLint viewport[4], depthBits = 0;
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_DEPTH_RANGE, depthRange);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    ShadowScissorView view;
    if (depthRange[0] != 0 || depthRange[1] != 1 || !view.setFromMatrices(modelView, projection, viewport, depthBits))
        return false;
    return scissor.begin(view, floor);
}

void GlutDemoApplicationEx::updateViewProjection() {
    // clip = P * V * point, all column-major.
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += projectionMatrix[k * 4 + row] * viewMatrix[column * 4 + k];
            viewProjectionMatrix[column * 4 + row] = sum;
        }
    }
}

void GlutDemoApplicationEx::cullVisibleObjects() {
    visibleObjects.resize(0);
    if (!world) return;
    btDbvtBroadphase* dbvt = dynamic_cast<btDbvtBroadphase*>(world->getBroadphase());
    if (!dbvt) {
        frustumCullingEnabled = false;
        return;
    }
    if (!frustumCullingEnabled) return;

    updateViewProjection();
    const float* M = viewProjectionMatrix;
    // Row r of M is (M[r], M[4 + r], M[8 + r]) with offset M[12 + r].
    auto rowNormal = [M](int r) { return btVector3(M[r], M[4 + r], M[8 + r]); };
    const btVector3 planeNormals[5] = {rowNormal(3) - rowNormal(0), rowNormal(3) + rowNormal(0),
                                       rowNormal(3) - rowNormal(1), rowNormal(3) + rowNormal(1),
                                       rowNormal(3) - rowNormal(2)};
    // Right, left, top, bottom, far: there is no near plane.
    const btScalar planeOffsets[5] = {M[15] - M[12], M[15] + M[12], M[15] - M[13], M[15] + M[13], M[15] - M[14]};

    frustumCollector.targets = &visibleObjects;
    frustumCollector.collisionFilterMask = cullGroupMask;
    frustumCollector.excluded = nullptr;
    frustumCollector.collectInside(*dbvt, planeNormals, planeOffsets, 5);
}
