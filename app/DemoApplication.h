#pragma once
// Abstract base of every application object: world pointer, orbit camera,
// mouse and modifier state, the grab joint, shooting settings, shape drawer,
// profiler cursor and frame clock, and the virtual operations the GLUT
// callbacks arrive at. Camera angles are degrees; window pixels have y down.
// This header includes no GL header.
#include <LinearMath/btAlignedAllocator.h>
#include <LinearMath/btQuickprof.h>
#include <LinearMath/btTransform.h>
#include <LinearMath/btVector3.h>

#include <string>
#include <vector>

class btCollisionShape;
class btDynamicsWorld;
class btRigidBody;
class btTypedConstraint;
class GL_ShapeDrawer;
class InputJournal;
class ProfileIterator;

// The rigid body held by the grab joint, or null.
extern btRigidBody* pickedBody;
// Distance from the pick ray's origin to the grabbed point.
extern float pickDistance;
// Impulse clamp of the point-to-point grab joint.
extern float pickImpulseClamp;
// The next grab uses the locked 6-dof joint instead of the point-to-point one.
extern bool alternatePickJoint;

// btIDebugDraw mode bits as the default key map toggles them.
enum DemoDebugBit {
    debugBitWireframe = 1,
    debugBitAabb = 2,
    debugBitFeaturesText = 4,
    debugBitContactPoints = 8,
    debugBitNoDeactivation = 16,
    debugBitNoHelpText = 32,
    debugBitDrawText = 64,
    debugBitProfileTimings = 128,
    debugBitSatComparison = 256,
    debugBitDisableLcp = 512,
    debugBitCcd = 1024,
    debugBitConstraints = 2048,
    debugBitConstraintLimits = 4096,
    debugBitNormals = 16384,
};

// Bounds of shootSpeed (m/s) for the keys and the settings panel: slower
// boxes drop at the eye, faster ones tunnel through thin bodies.
const float minShootSpeed = 10.0f;
const float maxShootSpeed = 200.0f;

// text cut into lines of at most columns characters, at spaces where it has
// any; continuation lines start with four spaces. columns <= 4: no cutting.
std::vector<std::string> fitTextLine(const std::string& text, int columns);

class DemoApplication {
public:
    BT_DECLARE_ALIGNED_ALLOCATOR();

    DemoApplication();
    DemoApplication(const DemoApplication&) = delete;
    DemoApplication& operator=(const DemoApplication&) = delete;

    // Removes and deletes the grab joint and wakes the body it held.
    virtual void releasePickedBody();
    virtual ~DemoApplication();
    virtual void setupPhysics() = 0;
    // Unused extension slot.
    virtual void spareHook();
    // Lights, shading, depth test and clear colour; needs the GL context.
    virtual void initGraphics();
    virtual void updateView();
    // Measures the frame with frameClock, advances world, draws and presents.
    virtual void stepAndDraw() = 0;
    // Every body back to its start transform, at rest; constraints re-enabled.
    virtual void resetScene();
    // Creates shootShape (a 1 x 1 x 1 box) when there is none.
    virtual void ensureShootShape();
    // Shoots a box from the eye towards target (world coordinates).
    virtual void launchBox(const btVector3& target);
    virtual void onKeyDown(unsigned char key, int x, int y);
    virtual void onKeyUp(unsigned char key, int x, int y);
    virtual void onSpecialKeyDown(int key, int x, int y);
    virtual void onSpecialKeyUp(int key, int x, int y);
    virtual void onResize(int w, int h);
    virtual void onMouseButton(int button, int state, int x, int y);
    virtual void onMouseMotion(int x, int y);
    virtual void onDisplay();
    virtual void drawFrame();
    virtual void presentFrame() = 0;
    // Fills modifierKeys from the window system.
    virtual void readModifiers() = 0;

    // One zoom step closer; the 0.1 floor is applied after the view update.
    void zoomIn();
    void zoomOut();
    // Takes ownership of drawer (which inherits textureEnabled) and deletes the old one.
    void setShapeDrawer(GL_ShapeDrawer* drawer);
    void setCameraDistance(float distance) { cameraDistance = distance; }
    // Profiler tree level under the cursor, one line per step of lineStep
    // pixels; x and y are window pixels, y is advanced past the last line.
    void drawProfileText(int& x, int& y, int lineStep);
    // The lines drawProfileText draws, each cut to columns characters (0: no
    // cutting). Without the profile-timings bit ('p') a zone's line ends
    // before its times.
    std::vector<std::string> profileTextLines(int columns = 0);
    // shootSpeed = speed clamped to [minShootSpeed, maxShootSpeed] ('+', '-').
    void setShootSpeed(float speed);

    // A rigid body in the world with the given collision filter; mass 0 is static.
    btRigidBody* createFilteredRigidBody(float mass, const btTransform& startTransform, btCollisionShape* shape,
                                         short group, short mask);

    // Writes the world in Bullet's serialization format; false when the file
    // cannot be written. The '=' key writes "testFile.bullet".
    bool dumpWorld(const char* path);
    // Removes and deletes the world's last collision object unless something
    // still holds it (End key). Returns true when an object was removed.
    bool removeLastObject();
    // Bodies may sleep again (false) or never (true): the 'd' key.
    void setDeactivationDisabled(bool disabled);
    // Pauses or resumes the simulation ('i'); paused, no frame runs.
    void setPaused(bool paused);
    // One frame, also while paused ('s').
    void singleStep();

    ProfileIterator* profileIterator;  // owned
    btClock frameClock;
    btDynamicsWorld* world;
    btTypedConstraint* pickConstraint;
    btCollisionShape* shootShape;  // owned
    float cameraDistance;
    int debugMode;
    float cameraPitch;
    float cameraYaw;
    btVector3 cameraPosition;
    btVector3 cameraTarget;
    int lastMouseX;
    int lastMouseY;
    int mouseButtons;  // bit n: GLUT button n pressed
    int modifierKeys;  // bit 0: SHIFT, bit 2: ALT or CTRL
    btVector3 cameraUp;
    int forwardAxis;  // 0 x, 1 y, 2 z: axis the eye is set back along
    float zoomStep;
    int windowWidth;
    int windowHeight;
    float nearPlane;
    float farPlane;
    bool orthoMode;
    float shootSpeed;
    bool idle;
    GL_ShapeDrawer* shapeDrawer;  // owned
    bool shadowsEnabled;
    btVector3 lightDirection;
    float contactProcessingThreshold;
    // Every action that steers the simulation reports to it at its entry
    // (recording, replay); null: none. Not owned.
    InputJournal* inputJournal;
    // The last message for the user (also printed); statusSerial counts them.
    std::string statusMessage;
    unsigned statusSerial = 0;

protected:
    // Time since the profiler's reset (ms), refreshed while not idle.
    double profileTimeSinceReset;
};

// Pitch or yaw in degrees after a step of +-5, wrapped into [0, 360).
float wrapCameraAngle(float degrees);
