/*
 * Implements the shared behaviour of the demo applications: key commands, scene reset, object
 * removal, camera steps and the profiler text. Key presses arrive in onKeyDown, which changes view
 * or debug state or calls the method for the command, then hands the debug bits to the world's
 * debug drawer. Reset, release, removal, pause, step and deactivation report to inputJournal
 * first, and some of them stop when the journal's action tests false. The constructor leaves world
 * null, so it has to be set before the operations that work on it have an effect.
 */
#include "app/DemoApplication.h"

#include <GL/freeglut.h>
#include <btBulletDynamicsCommon.h>

#include <cstdio>
#include <cstring>

#include "app/BitmapFont.h"
#include "app/ProfileTree.h"
#include "app/WorldDump.h"
#include "recorder/InputJournal.h"
#include "render/GL_ShapeDrawer.h"
#include "render/btCollisionObjectUserPointer.h"

btRigidBody* pickedBody = nullptr;
float pickDistance = 0.0f;
float pickImpulseClamp = 30.0f;
bool alternatePickJoint = false;

// Bullet's counter of clamped continuous-collision motions. The GJK and
// deep-penetration check counters of older Bullet releases do not exist in
// the installed one, so there is nothing else to zero.
extern int gNumClampedCcdMotions;

// Corrects by one turn at most, so the input must lie in [-360, 720): -3 becomes 357 and 363
// becomes 3. The second test is not an else because a tiny negative angle can round to exactly 360
// after the addition and must then become 0.
float wrapCameraAngle(float degrees) {
    if (degrees < 0.0f) degrees += 360.0f;
    if (degrees >= 360.0f) degrees -= 360.0f;
    return degrees;
}

DemoApplication::DemoApplication()
    : profileIterator(nullptr),
      world(nullptr),
      pickConstraint(nullptr),
      shootShape(nullptr),
      cameraDistance(15.0f),
      debugMode(0),
      cameraPitch(20.0f),
      cameraYaw(0.0f),
      cameraPosition(0, 0, 0),
      cameraTarget(0, 0, 0),
      lastMouseX(0),
      lastMouseY(0),
      mouseButtons(0),
      modifierKeys(0),
      cameraUp(0, 1, 0),
      forwardAxis(2),
      zoomStep(0.4f),
      windowWidth(0),
      windowHeight(0),
      nearPlane(1.0f),
      farPlane(10000.0f),
      orthoMode(false),
      shootSpeed(40.0f),
      idle(false),
      shapeDrawer(nullptr),
      shadowsEnabled(false),
      lightDirection(1000, -2000, 1000),
      contactProcessingThreshold(1e18f),
      inputJournal(nullptr),
      profileTimeSinceReset(0.0) {
    ProfileManager::install();
    profileIterator = ProfileManager::getIterator();
    shapeDrawer = new GL_ShapeDrawer();
    shapeDrawer->textureEnabled = true;
}

// Frees the three owned objects and leaves world, pickConstraint and inputJournal alone. A grab
// joint therefore has to be released earlier, while the world still exists.
DemoApplication::~DemoApplication() {
    delete profileIterator;
    delete shootShape;
    delete shapeDrawer;
}

// Does nothing unless a joint and a world exist; in that case pickedBody also keeps its value.
void DemoApplication::releasePickedBody() {
    if (!pickConstraint || !world) return;
    // Created after the early return, so a release with nothing held is not reported. If the
    // action tests false, the joint and the body stay as they are.
    InputJournal::Action action(inputJournal, InputEvent::of(InputEventKind::release));
    if (!action) return;
    // The world holds a plain pointer to the joint, so it must be taken out before the delete.
    world->removeConstraint(pickConstraint);
    delete pickConstraint;
    pickConstraint = nullptr;
    if (pickedBody) {
        // setActivationState would leave a body marked DISABLE_DEACTIVATION unchanged; the forced
        // form overrides that, so the body can fall asleep again. The zeroed timer gives it the
        // full waiting time before it does.
        pickedBody->forceActivationState(ACTIVE_TAG);
        pickedBody->setDeactivationTime(0.0f);
    }
    pickedBody = nullptr;
}

void DemoApplication::spareHook() {}

void DemoApplication::initGraphics() {
    const GLfloat ambient[] = {0.2f, 0.2f, 0.2f, 1.0f};
    const GLfloat diffuse[] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat specular[] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Two opposite directional lights so that no face is left unlit.
    const GLfloat position0[] = {1.0f, 10.0f, 1.0f, 0.0f};
    const GLfloat position1[] = {-1.0f, -10.0f, -1.0f, 0.0f};
    // GL_LIGHT1 starts with black diffuse and specular colours, unlike GL_LIGHT0, so both get the
    // same explicit values.
    for (GLenum light : {GL_LIGHT0, GL_LIGHT1}) {
        glLightfv(light, GL_AMBIENT, ambient);
        glLightfv(light, GL_DIFFUSE, diffuse);
        glLightfv(light, GL_SPECULAR, specular);
    }
    // GL transforms a light position by the modelview matrix current at this call and stores the
    // result in eye space. Later camera changes do not move the lights unless the positions are
    // set again.
    glLightfv(GL_LIGHT0, GL_POSITION, position0);
    glLightfv(GL_LIGHT1, GL_POSITION, position1);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glClearColor(0.7f, 0.7f, 0.7f, 0.0f);
}

void DemoApplication::updateView() {}

// Restores poses first, then clears what the simulation remembers of the old run: cached pairs,
// velocities, broadphase and solver state. Without a world it still releases through the journal
// action and zeroes the motion counter.
void DemoApplication::resetScene() {
    InputJournal::Action action(inputJournal, InputEvent::of(InputEventKind::reset));
    if (!action) return;
    // Comes before the loops so that the grab joint is neither re-enabled below nor left to drag
    // its body away from the start pose.
    releasePickedBody();
    gNumClampedCcdMotions = 0;
    if (!world) return;

    // Bullet disables a constraint whose breaking impulse was exceeded; this makes broken joints
    // hold again.
    for (int i = 0; i < world->getNumConstraints(); ++i) world->getConstraint(i)->setEnabled(true);

    // A copy: nothing below may change the world's array, but stay safe if it does.
    btCollisionObjectArray objects(world->getCollisionObjectArray());
    btOverlappingPairCache* pairCache = world->getBroadphase()->getOverlappingPairCache();
    for (int i = 0; i < objects.size(); ++i) {
        btCollisionObject* object = objects[i];
        btRigidBody* body = btRigidBody::upcast(object);
        if (body && body->getMotionState()) {
            // Every motion state of this system is a btDefaultMotionState or derived from it.
            btDefaultMotionState* state = dynamic_cast<btDefaultMotionState*>(body->getMotionState());
            if (state) {
                // The start transform is the source and is left unchanged, so the reset can be
                // repeated. The graphics transform is set too, so drawing does not show the old
                // pose until the next step.
                state->m_graphicsWorldTrans = state->m_startWorldTrans;
                body->setCenterOfMassTransform(state->m_graphicsWorldTrans);
                // Bullet interpolates the drawn pose from this transform between steps; an old
                // value would show the body away from its start.
                body->setInterpolationWorldTransform(state->m_startWorldTrans);
            }
            body->forceActivationState(ACTIVE_TAG);
            body->activate();
            body->setDeactivationTime(0.0f);
        }
        // Cached pairs hold contacts from the old positions. Cleaning them makes Bullet build new
        // ones; an object without a broadphase handle has no pairs to clean.
        if (pairCache && object->getBroadphaseHandle()) {
            pairCache->cleanProxyFromPairs(object->getBroadphaseHandle(), world->getDispatcher());
        }
        // Kinematic bodies are cleared as well, since just those flagged static are left out.
        if (body && !body->isStaticObject()) {
            body->setLinearVelocity(btVector3(0, 0, 0));
            body->setAngularVelocity(btVector3(0, 0, 0));
        }
    }
    // Broadphase and solver can carry internal state from step to step, such as the random seed of
    // Bullet's sequential impulse solver. Resetting both helps a repeated run to start from the
    // same conditions.
    world->getBroadphase()->resetPool(world->getDispatcher());
    if (world->getConstraintSolver()) world->getConstraintSolver()->reset();
}

void DemoApplication::ensureShootShape() {
    // btBoxShape takes half extents, so 0.5 gives sides of 1. An existing shape is kept.
    if (!shootShape) shootShape = new btBoxShape(btVector3(0.5f, 0.5f, 0.5f));
}

void DemoApplication::launchBox(const btVector3& target) {}

void DemoApplication::onKeyDown(unsigned char key, int x, int y) {
    // The digits shown in the profiler text count from 1, children from 0, so '3' enters child 2.
    // Digits go on to the switch below, where '1' also toggles debugBitCcd.
    if (key >= '1' && key <= '9') profileIterator->enterChild(key - '1');
    if (key == '0') {
        profileIterator->enterParent();
    } else {
        switch (key) {
            case ' ':
                resetScene();
                break;
            case '+':
                // The setter clamps the result, so repeated presses stop at the bounds.
                setShootSpeed(shootSpeed + 10.0f);
                break;
            case '-':
                setShootSpeed(shootSpeed - 10.0f);
                break;
            case '=':
                dumpWorld("testFile.bullet");
                break;
            case 'b':
                cameraPitch = wrapCameraAngle(cameraPitch - 5.0f);
                updateView();
                break;
            case 'f':
                cameraPitch = wrapCameraAngle(cameraPitch + 5.0f);
                updateView();
                break;
            case 'l':
                cameraYaw = wrapCameraAngle(cameraYaw - 5.0f);
                updateView();
                break;
            case 'r':
                cameraYaw = wrapCameraAngle(cameraYaw + 5.0f);
                updateView();
                break;
            case 'x':
                zoomOut();
                break;
            case 'z':
                zoomIn();
                break;
            case 'g':
                shadowsEnabled = !shadowsEnabled;
                break;
            case 'i':
                // Goes through the setter, not a plain flip of idle, so that the journal gets the
                // new state.
                setPaused(!idle);
                break;
            case 'o':
                orthoMode = !orthoMode;
                break;
            case 'q':
                glutLeaveMainLoop();
                break;
            case 's':
                singleStep();
                break;
            case 'u':
                if (shapeDrawer) shapeDrawer->textureEnabled = !shapeDrawer->textureEnabled;
                break;
            case 'd':
                // Unlike the other debug bits this one has a counterpart in a Bullet global, so
                // the setter changes both together.
                setDeactivationDisabled(!(debugMode & debugBitNoDeactivation));
                break;
            case 'w':
                // XOR flips one bit and keeps the others: from 0, 'w' gives 1, 'a' then gives 3,
                // and a second 'w' gives 2.
                debugMode ^= debugBitWireframe;
                break;
            case 'a':
                debugMode ^= debugBitAabb;
                break;
            case 'y':
                debugMode ^= debugBitFeaturesText;
                break;
            case 'c':
                debugMode ^= debugBitContactPoints;
                break;
            case 'h':
                debugMode ^= debugBitNoHelpText;
                break;
            case 't':
                debugMode ^= debugBitDrawText;
                break;
            case 'p':
                debugMode ^= debugBitProfileTimings;
                break;
            case 'm':
                debugMode ^= debugBitSatComparison;
                break;
            case 'n':
                debugMode ^= debugBitDisableLcp;
                break;
            case '1':
                debugMode ^= debugBitCcd;
                break;
            case 'C':
                debugMode ^= debugBitConstraints;
                break;
            case 'L':
                debugMode ^= debugBitConstraintLimits;
                break;
            case 'N':
                debugMode ^= debugBitNormals;
                break;
            default:
                // '.' needs the pick ray, which the extended application has.
                break;
        }
    }
    // Runs after each key, whether or not it changed a bit, so the drawer's mode follows debugMode
    // without a call in each case.
    if (world && world->getDebugDrawer()) world->getDebugDrawer()->setDebugMode(debugMode);
}

void DemoApplication::onKeyUp(unsigned char key, int x, int y) {}
void DemoApplication::onSpecialKeyDown(int key, int x, int y) {}
void DemoApplication::onSpecialKeyUp(int key, int x, int y) {}
void DemoApplication::onResize(int w, int h) {}
void DemoApplication::onMouseButton(int button, int state, int x, int y) {}
void DemoApplication::onMouseMotion(int x, int y) {}
void DemoApplication::onDisplay() {}
void DemoApplication::drawFrame() {}

void DemoApplication::zoomIn() {
    cameraDistance -= zoomStep;
    updateView();
    if (cameraDistance < 0.1f) cameraDistance = 0.1f;
}

void DemoApplication::zoomOut() {
    cameraDistance += zoomStep;
    updateView();
}

void DemoApplication::setShapeDrawer(GL_ShapeDrawer* drawer) {
    // Installing the drawer in use, or none, would leave shapeDrawer dangling.
    if (drawer == nullptr || drawer == shapeDrawer) return;
    // Must precede the delete, as it reads the old drawer. With no old drawer the new one keeps
    // its own setting.
    if (shapeDrawer) drawer->textureEnabled = shapeDrawer->textureEnabled;
    delete shapeDrawer;
    shapeDrawer = drawer;
}

// On failure the previous status message and serial stay as they were. On success the serial goes
// up even if the text is the same as before, so a reader can tell a second dump from the first. A
// long path is cut in the message, not in the file name used.
bool DemoApplication::dumpWorld(const char* path) {
    size_t bytes = 0;
    if (!writeWorldDump(world, path, &bytes)) return false;
    char text[512];
    std::snprintf(text, sizeof(text), "world written to %s (%zu bytes)", path, bytes);
    statusMessage = text;
    ++statusSerial;
    std::puts(text);
    return true;
}

// With bounds 10 and 200, a step from 195 to 205 ends at 200 and one from 10 to 0 stays at 10.
void DemoApplication::setShootSpeed(float speed) { shootSpeed = btClamped(speed, minShootSpeed, maxShootSpeed); }

std::vector<std::string> fitTextLine(const std::string& text, int columns) {
    std::vector<std::string> lines;
    // Continuation lines lose four columns to the indent, so at least five are needed for each
    // pass to have room for a character. Empty text comes back as one empty line.
    if (columns <= 4 || int(text.size()) <= columns) {
        lines.push_back(text);
        return lines;
    }
    const std::string indent = "    ";
    std::string rest = text;
    bool first = true;
    while (!rest.empty()) {
        const std::string prefix = first ? std::string() : indent;
        const size_t room = size_t(columns) - prefix.size();
        if (rest.size() <= room) {
            lines.push_back(prefix + rest);
            break;
        }
        // The search may hit the space just past the room, since the piece then fills the line
        // exactly. "alpha beta gamma" in 10 columns cuts at index 10 into "alpha beta", then
        // "gamma" fits the 6 columns left after the indent.
        size_t cut = rest.rfind(' ', room);
        // No space in reach (or only leading ones): cut the word itself.
        if (cut == std::string::npos || cut == 0) cut = room;
        std::string piece = rest.substr(0, cut);
        // For a piece of spaces alone the search returns npos; adding 1 wraps to 0 and the erase
        // empties the piece.
        piece.erase(piece.find_last_not_of(' ') + 1);
        lines.push_back(prefix + piece);
        // Spaces at the cut are dropped so that the next line starts with a word; if nothing else
        // is left, the loop ends.
        const size_t next = rest.find_first_not_of(' ', cut);
        rest = next == std::string::npos ? std::string() : rest.substr(next);
        first = false;
    }
    return lines;
}

// Returns false with the object still in the world when the world is missing or empty, the action
// tests false, or a joint still uses the body.
bool DemoApplication::removeLastObject() {
    if (!world || world->getNumCollisionObjects() == 0) return false;
    InputJournal::Action action(inputJournal, InputEvent::of(InputEventKind::removeLast));
    if (!action) return false;
    btCollisionObject* object = world->getCollisionObjectArray()[world->getNumCollisionObjects() - 1];
    btRigidBody* body = btRigidBody::upcast(object);
    // The grab joint is a constraint too; unless it is removed first, the scan below would find it
    // and refuse the removal.
    if (body && body == pickedBody) releasePickedBody();
    if (body) {
        // A joint (a vehicle's wheel joint, say) would keep using the freed body.
        for (int i = 0; i < world->getNumConstraints(); ++i) {
            const btTypedConstraint* constraint = world->getConstraint(i);
            if (&constraint->getRigidBodyA() == body || &constraint->getRigidBodyB() == body) {
                std::printf("The last object is held by a joint and stays in the world\n");
                return false;
            }
        }
    }
    // The world must let go of the object before its parts are freed. The motion state and user
    // record are reached through the object, so both go before it; the collision shape is not
    // deleted here.
    world->removeCollisionObject(object);
    if (body) delete body->getMotionState();
    // Its graphics record would otherwise leak with it.
    btCollisionObjectUserPointer::deleteUserPointer(object);
    delete object;
    return true;
}

// Keeps the debug bit and Bullet's gDisableDeactivation in step. The global applies to all worlds
// in the process, not just this one.
void DemoApplication::setDeactivationDisabled(bool disabled) {
    InputJournal::Action action(inputJournal, InputEvent::of(InputEventKind::deactivation, disabled ? 1 : 0));
    if (!action) return;
    if (disabled)
        debugMode |= debugBitNoDeactivation;
    else
        debugMode &= ~debugBitNoDeactivation;
    gDisableDeactivation = disabled;
}

void DemoApplication::setPaused(bool paused) {
    // A note has no result to test here, so unlike an Action it cannot stop the change.
    if (inputJournal) inputJournal->note(InputEvent::of(InputEventKind::pause, paused ? 1 : 0));
    idle = paused;
}

void DemoApplication::singleStep() {
    if (inputJournal) inputJournal->note(InputEvent::of(InputEventKind::step));
    // Leaves idle untouched, so a paused simulation remains paused after the step.
    stepAndDraw();
}

void DemoApplication::drawProfileText(int& x, int& y, int lineStep) {
    for (const std::string& line : profileTextLines()) {
        glRasterPos3f(static_cast<GLfloat>(x), static_cast<GLfloat>(y), 0);
        drawString(x, y, line.c_str());
        // y ends one step below the last line: starting at 20 with a step of 15, seven lines leave
        // it at 125.
        y += lineStep;
    }
}

// Walks the children of the iterator's current parent, so the zone chosen with the digit keys
// decides what is listed. Moving the iterator is a side effect.
std::vector<std::string> DemoApplication::profileTextLines(int columns) {
    std::vector<std::string> lines;
    if (!profileIterator) return lines;
    // While idle the last value is kept, so the root's total and percentages do not drift as real
    // time passes.
    if (!idle) profileTimeSinceReset = ProfileManager::getTimeSinceReset();
    char line[512];
    // Captures the line buffer by reference, so each call sends whatever was formatted last.
    auto emit = [&]() {
        for (std::string& part : fitTextLine(line, columns)) lines.push_back(std::move(part));
    };
    const bool timings = (debugMode & debugBitProfileTimings) != 0;

    // The previous call left the iterator past the last child; without the rewind the list would
    // be empty.
    profileIterator->first();
    // At the root the time since the reset serves as the total; deeper levels use the parent's own
    // measured time.
    const double parentTime =
        profileIterator->isRoot() ? profileTimeSinceReset : profileIterator->getCurrentParentTotalTime();
    const bool parentTimed = parentTime > SIMD_EPSILON;
    // No completed frame yet: per-frame figures show the totals instead of infinity.
    const int frames = ProfileManager::getFrameCountSinceReset();
    const double frameDivisor = frames > 0 ? frames : 1;

    std::snprintf(line, sizeof(line), "--- Profiling: %s (total running time: %.3f ms) ---",
                  profileIterator->getCurrentParentName(), parentTime);
    emit();
    std::snprintf(line, sizeof(line), "press (1,2...) to display child timings, or 0 for parent");
    emit();

    double accounted = 0.0;
    for (int i = 1; !profileIterator->isDone(); ++i, profileIterator->next()) {
        const double time = profileIterator->getCurrentTotalTime();
        accounted += time;
        // A child with 50 ms of a parent's 200 ms shows 25.00 %, and over 100 frames 0.500 ms /
        // frame. An untimed parent gives 0 instead of a division by zero.
        const double fraction = parentTimed ? time / parentTime * 100.0 : 0.0;
        if (timings)
            std::snprintf(line, sizeof(line), "%d -- %s (%.2f %%) :: %.3f ms / frame (%d calls)", i,
                          profileIterator->getCurrentName(), fraction, time / frameDivisor,
                          profileIterator->getCurrentTotalCalls());
        else
            std::snprintf(line, sizeof(line), "%d -- %s (%.2f %%)", i, profileIterator->getCurrentName(), fraction);
        emit();
    }

    // Time spent in the parent outside its listed children: 200 ms with children of 50 and 120
    // leaves 30 ms, or 15 %.
    const double unaccounted = parentTime - accounted;
    std::snprintf(line, sizeof(line), "%s (%.3f %%) :: %.3f ms", "Unaccounted",
                  parentTimed ? unaccounted / parentTime * 100.0 : 0.0, unaccounted);
    emit();
    std::memset(line, '-', 49);
    line[49] = '\0';
    emit();
    return lines;
}
