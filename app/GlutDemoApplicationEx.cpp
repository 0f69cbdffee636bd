// Construction and tear-down of the extended application, its world, the
// keyboard additions, resize and box shooting. The camera, picking, render
// pass and ray-cast screenshot live in files of their own.
#include "app/GlutDemoApplicationEx.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/Gimpact/btGImpactCollisionAlgorithm.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <GL/freeglut.h>
#include <btBulletDynamicsCommon.h>

#include "app/BitmapFont.h"
#include "mesh/TextureHelper.h"
#include "mesh/btTriangleMeshEx.h"
#include "recorder/InputJournal.h"
#include "render/btCollisionObjectUserPointer.h"

// Makes no world; that is left to createWorld. The drawer is installed last because
// installTexturedDrawer frees raycastTexture and raycastPixels, which must already be 0 and null
// by then.
GlutDemoApplicationEx::GlutDemoApplicationEx(CameraSetup setup)
    : frustumCullingEnabled(true),
      cullGroupMask(-17),
      fieldOfView(60),
      raycastTexture(0),
      raycastBaseSize(256),
      raycastWidth(256),
      raycastHeight(256),
      raycastPixels(nullptr),
      raycastShown(false),
      shadowFloor(nullptr),
      cameraSetup(setup),
      freeCameraRoll(0),
      broadphase(nullptr),
      dispatcher(nullptr),
      solver(nullptr),
      collisionConfiguration(nullptr),
      softBodyWorldInfo(nullptr),
      texGenActive(false),
      ghostPairCallback(nullptr) {
    for (int i = 0; i < 16; ++i) {
        // Indices 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix.
        const float identity = (i % 5 == 0) ? 1.0f : 0.0f;
        viewMatrix[i] = identity;
        projectionMatrix[i] = identity;
        viewProjectionMatrix[i] = identity;
    }
    cameraTransform.setBasis(eulerBasis(setup.yaw, setup.pitch, setup.roll));
    cameraTransform.setOrigin(setup.position);
    world = nullptr;
    mouseButtons = -1;
    installTexturedDrawer();
}

// The virtual call below runs this class's destroyWorld, not an override in a derived scene, whose
// part is already gone by then. It passes false so that no new drawer is installed in a dying
// object.
GlutDemoApplicationEx::~GlutDemoApplicationEx() {
    // The world is owned here: a scene that never tore it down would leak it.
    if (world || broadphase || dispatcher || solver || collisionConfiguration) destroyWorld(false);
    deleteAllFootPrints();
    deleteAllDisplayLists();
    deleteAllTextures();
    if (raycastTexture != 0) glDeleteTextures(1, &raycastTexture);
    raycastTexture = 0;
    delete[] raycastPixels;
    raycastPixels = nullptr;
    shapeList.deleteAll();
    visibleObjects.clear();
}

void GlutDemoApplicationEx::initGraphics() {
    // The core goes first so that it cannot overwrite the values set below.
    DemoApplication::initGraphics();
    glClearColor(0.6f, 0.8f, 1.0f, 1.0f);
    glEnable(GL_TEXTURE_2D);
    nearPlane = 0.1f;
}

void GlutDemoApplicationEx::installTexturedDrawer() {
    GL_MyShapeDrawer* drawer = new GL_MyShapeDrawer();
    setShapeDrawer(drawer);
    // The drawer keeps a pointer to this object's flag, so both see one state; the flag must
    // outlive the drawer.
    drawer->texGenActive = &texGenActive;
    drawer->textureEnabled = true;
    shadowsEnabled = true;
    // With the name still 0, as during construction, no GL call is made here. Otherwise the GL
    // context must be current.
    if (raycastTexture != 0) glDeleteTextures(1, &raycastTexture);
    raycastTexture = 0;
    raycastShown = false;
    delete[] raycastPixels;
    raycastPixels = nullptr;
}

// The owned pointers are overwritten without being freed, so an earlier world has to go through
// destroyWorld first. The parts are built in order of need: the dispatcher takes the
// configuration, and the world takes all four.
void GlutDemoApplicationEx::createWorld(bool softBody) {
    btSoftBodyRigidBodyCollisionConfiguration* softConfiguration = nullptr;
    if (softBody) {
        softConfiguration = new btSoftBodyRigidBodyCollisionConfiguration();
        collisionConfiguration = softConfiguration;
    } else {
        collisionConfiguration = new btDefaultCollisionConfiguration();
    }
    dispatcher = new btCollisionDispatcher(collisionConfiguration);
    broadphase = new btDbvtBroadphase();
    solver = new btSequentialImpulseConstraintSolver();
    const btVector3 gravity(0, -10, 0);
    if (softBody) {
        world = new btSoftRigidDynamicsWorld(dispatcher, broadphase, solver, collisionConfiguration);
        // Soft bodies are built against this record, so it names the same broadphase and
        // dispatcher as the world. Gravity is a copy: a later setGravity on the world does not
        // reach it.
        softBodyWorldInfo = new btSoftBodyWorldInfo();
        softBodyWorldInfo->m_broadphase = broadphase;
        softBodyWorldInfo->m_dispatcher = dispatcher;
        softBodyWorldInfo->m_gravity = gravity;
        softBodyWorldInfo->m_sparsesdf.Initialize();
    } else {
        world = new btDiscreteDynamicsWorld(dispatcher, broadphase, solver, collisionConfiguration);
    }
    world->setGravity(gravity);
    // Registration belongs to one dispatcher, so it is repeated for every new world; without it
    // GImpact shapes have no collision algorithm.
    btGImpactCollisionAlgorithm::registerAlgorithm(dispatcher);
    ghostPairCallback = new btGhostPairCallback();
    // The pair cache keeps this raw pointer and needs it to tell ghost objects about their
    // overlaps. destroyWorld therefore deletes the callback only after the broadphase.
    broadphase->getOverlappingPairCache()->setInternalGhostPairCallback(ghostPairCallback);
}

void GlutDemoApplicationEx::destroyWorld(bool releaseDrawer) {
    // The grab joint and the culled list point into the world about to go.
    releasePickedBody();
    pickConstraint = nullptr;
    pickedBody = nullptr;
    visibleObjects.clear();
    shadowFloor = nullptr;
    if (world) {
        // Constraints go before the objects because they refer to their bodies. Counting down
        // keeps the remaining indices valid while the array shrinks: with three constraints the
        // loop visits 2, 1, 0, where counting up would skip some.
        for (int i = world->getNumConstraints() - 1; i >= 0; --i) {
            btTypedConstraint* constraint = world->getConstraint(i);
            world->removeConstraint(constraint);
            delete constraint;
        }
        btCollisionObjectArray& objects = world->getCollisionObjectArray();
        for (int i = objects.size() - 1; i >= 0; --i) {
            btCollisionObject* object = objects[i];
            btCollisionObjectUserPointer::deleteUserPointer(object);
            // Several objects may share a shape, so shapes are only collected here and deleted
            // after the loop, when no object uses them. shootShape stays out because it can
            // outlive the world and serve the next one's shots.
            if (object->getCollisionShape() != shootShape) shapeList.append(object->getCollisionShape());
            // upcast gives null for anything but a rigid body, such as a soft body or ghost. The
            // motion state must be fetched before the body is deleted, as the body does not free
            // it.
            if (btRigidBody* body = btRigidBody::upcast(object)) delete body->getMotionState();
            world->removeCollisionObject(object);
            delete object;
        }
        shapeList.deleteAll();
        delete world;
        world = nullptr;
    }
    // The world is already gone, since its destructor still uses the broadphase and dispatcher.
    // The configuration comes after the dispatcher, which works with memory pools the
    // configuration owns.
    delete solver;
    solver = nullptr;
    delete broadphase;
    broadphase = nullptr;
    delete dispatcher;
    dispatcher = nullptr;
    delete collisionConfiguration;
    collisionConfiguration = nullptr;
    if (releaseDrawer) {
        installTexturedDrawer();
        // Its user pointer held a record of the drawer just deleted, and no
        // body uses it any more: make a fresh one on the next shot.
        delete shootShape;
        shootShape = nullptr;
    }
    delete ghostPairCallback;
    ghostPairCallback = nullptr;
    delete softBodyWorldInfo;
    softBodyWorldInfo = nullptr;
}

void GlutDemoApplicationEx::onKeyDown(unsigned char key, int x, int y) {
    switch (key) {
        case '.':
            launchBox(rayTargetAt(x, y));
            break;
        case 'R':
            // 'R' toggles the image, taking a new capture each time it is switched on; 'r' only
            // hides it.
            if (!raycastShown)
                captureRaycastImage();
            else
                raycastShown = false;
            break;
        case 'r':
            raycastShown = false;
            break;
        case 'o':
            orthoMode = !orthoMode;
            // onResize skips the projection while orthoMode is set, so the perspective matrix has
            // to be loaded again on leaving it. With an unchanged size the call does that and then
            // returns. Nothing is needed on entering, as updateView sets the orthographic matrix.
            if (!orthoMode) onResize(windowWidth, windowHeight);
            break;
        case 'a':
            cameraSetup.freeCamera = !cameraSetup.freeCamera;
            updateView();
            break;
        default:
            DemoApplication::onKeyDown(key, x, y);
            break;
    }
}

void GlutDemoApplicationEx::onSpecialKeyDown(int key, int x, int y) {
    // In free flight these six keys return early, so that the orbit camera does not act on them
    // too. HOME, END and the rest fall through to the base class.
    if (cameraSetup.freeCamera) {
        const float turn = 5;
        switch (key) {
            case GLUT_KEY_LEFT:
                turnFreeCamera(turn, 0, 0);
                return;
            case GLUT_KEY_RIGHT:
                turnFreeCamera(-turn, 0, 0);
                return;
            case GLUT_KEY_PAGE_UP:
                turnFreeCamera(0, -turn, 0);
                return;
            case GLUT_KEY_PAGE_DOWN:
                turnFreeCamera(0, turn, 0);
                return;
            case GLUT_KEY_UP:
                moveFreeCamera(btVector3(0, 0, 1));
                return;
            case GLUT_KEY_DOWN:
                moveFreeCamera(btVector3(0, 0, -1));
                return;
            default:
                break;
        }
    }
    // Taken before the base call, because afterwards a removed floor can no longer be found in the
    // array. Without a world the count is 0, which makes floorIsLast false and keeps the null
    // pointer from being followed, here and below.
    const int objectCount = world ? world->getNumCollisionObjects() : 0;
    const bool floorIsLast = objectCount > 0 && world->getCollisionObjectArray()[objectCount - 1] == shadowFloor;
    GlutDemoApplication::onSpecialKeyDown(key, x, y);
    // END may have removed it.
    if (floorIsLast && world->getNumCollisionObjects() < objectCount) shadowFloor = nullptr;
}

void GlutDemoApplicationEx::onResize(int w, int h) {
    if (h <= 0) return;
    // Loaded ahead of the unchanged-size test, so a caller can force a reload by passing the
    // current size.
    if (!orthoMode) loadProjectionMatrix(w, h);
    if (w <= 0 || (w == windowWidth && h == windowHeight)) return;
    resizeFont(w, h);
    windowWidth = w;
    windowHeight = h;
    glViewport(0, 0, w, h);
    // The longer side gets raycastBaseSize and the other keeps the window's proportions, rounded
    // down: 800 x 600 with a base of 256 gives 256 x 192.
    if (h > w) {
        raycastHeight = raycastBaseSize;
        raycastWidth = int(float(w) / float(h) * float(raycastBaseSize));
    } else {
        raycastWidth = raycastBaseSize;
        raycastHeight = int(float(h) / float(w) * float(raycastBaseSize));
    }
    // The old buffer was sized for the previous dimensions and must not be read with the new ones.
    delete[] raycastPixels;
    raycastPixels = nullptr;
}

void GlutDemoApplicationEx::onMouseWheel(int wheel, int direction, int x, int y) {
    if (direction <= 0)
        zoomOut();
    else
        zoomIn();
}

void GlutDemoApplicationEx::ensureShootShape() {
    // The mesh is built only on the call that creates the shape; later shots reuse it. After
    // destroyWorld(true) the shape is null again, so the next shot builds both anew for the fresh
    // drawer.
    const bool hadShape = shootShape != nullptr;
    DemoApplication::ensureShootShape();
    if (hadShape || !shootShape) return;
    btTriangleMeshEx mesh;
    mesh.addBox(getShapeHalfExtents(shootShape), false, 1.0f, 1.0f, 0.0f, 0.0f, 6);
    if (mesh.meshSubParts.size() > 0) {
        btMeshMaterial& material = mesh.meshSubParts[0].material;
        const float ambient[4] = {0.5f, 0.5f, 0.2f, 1.0f};
        const float diffuse[4] = {1.0f, 1.0f, 0.0f, 1.0f};
        const float specular[4] = {0.8f, 0.8f, 0.6f, 1.0f};
        const float emission[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        for (int i = 0; i < 4; ++i) {
            material.amb[i] = ambient[i];
            material.dif[i] = diffuse[i];
            material.spe[i] = specular[i];
            material.emi[i] = emission[i];
        }
        material.shi = 0.2f;
    }
    ShapeGraphicsRecord* record = texturedDrawer()->getShapeRecord(shootShape);
    mesh.createMeshFootPrint(&record->footprint, btVector3(1, 1, 1), true);
}

void GlutDemoApplicationEx::launchBox(const btVector3& target) {
    if (!world) return;
    const btVector3 eye = cameraTransform.getOrigin();
    // Stepping back farPlane along the viewing direction (column 2) undoes the depth that
    // rayTargetAt adds, which puts the start on the view plane.
    const btVector3 start = orthoMode ? target - farPlane * cameraTransform.getBasis().getColumn(2) : eye;
    btVector3 direction = target - eye;
    // Shooting at the eye itself has no direction: the box just drops.
    if (direction.length2() > SIMD_EPSILON)
        direction.normalize();
    else
        direction.setZero();
    shootBox(start, direction, shootSpeed);
}

void GlutDemoApplicationEx::shootBox(const btVector3& start, const btVector3& direction, float speed) {
    if (!world) return;
    // The event holds start, direction and speed rather than a pixel, so the shot is described
    // without the camera. Nothing in the world is touched when the action tests false, and the
    // action object lives until the shot is complete.
    InputEvent event = InputEvent::of(InputEventKind::shot);
    event.from = InputVector(start);
    event.to = InputVector(direction);
    event.speed = speed;
    InputJournal::Action action(inputJournal, event);
    if (!action) return;
    // Must come before the inertia is computed: shootShape is null before the first shot and after
    // destroyWorld(true).
    ensureShootShape();
    btVector3 inertia(0, 0, 0);
    const btScalar mass = 1.0f;
    shootShape->calculateLocalInertia(mass, inertia);

    btTransform startTransform;
    // btTransform's default constructor leaves the basis uninitialised, and setOrigin would not
    // fill it.
    startTransform.setIdentity();
    startTransform.setOrigin(start);
    btDefaultMotionState* motionState = new btDefaultMotionState(startTransform);
    btRigidBody::btRigidBodyConstructionInfo info(mass, motionState, shootShape, inertia);
    btRigidBody* body = new btRigidBody(info);
    body->setContactProcessingThreshold(contactProcessingThreshold);
    // Group 1 with mask -1 lets the box meet every group that accepts group 1. It also passes
    // cullGroupMask, since -17 & 1 is 1, so culling can collect it.
    world->addRigidBody(body, 1, -1);
    body->setLinearFactor(btVector3(1, 1, 1));

    body->setWorldTransform(startTransform);
    body->setLinearVelocity(direction * speed);
    body->setAngularVelocity(btVector3(0, 0, 0));
    // Continuous detection starts when one step moves the box more than 0.5 units: at 1/60 s per
    // step, above 30 m/s. A sphere of radius 0.9 is then swept in place of the box, so fast shots
    // do not pass through thin objects.
    body->setCcdMotionThreshold(0.5f);
    body->setCcdSweptSphereRadius(0.9f);
}
