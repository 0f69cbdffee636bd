#pragma once
// The demo scene: a large textured ground, a car, a truck towing a trailer, a
// forklift with movable forks, twenty wooden blocks and two trains on a
// double-track railway. The keys set held flags; once per fixed 1/60 s
// physics substep onPhysicsTick turns them into driving calls on the active
// vehicle. The camera follows that vehicle.
// This header includes no GL header.
#include <LinearMath/btAlignedObjectArray.h>
#include <LinearMath/btScalar.h>

#include <string>

#include "app/GlutDemoApplicationEx.h"
#include "media/MediaLookup.h"
#include "recorder/InputJournal.h"
#include "panels/PanelHost.h"
#include "vehicle/VehicleBuilder.h"

class btDynamicsWorld;
class btHinge2Vehicle;
class Hinge2VehicleDemo;
class ScenePreload;

// Printed (and shown in the window) once a replay has played its last frame.
extern const char* const replayFinishedMessage;

// The help text printed with puts at the end of setupPhysics.
extern const char* const sceneHelpText;
// The slow-frame message (printf format, the frame number).
extern const char* const slowFrameMessage;

// The scene the world's tick callback drives; set by createWorld.
extern Hinge2VehicleDemo* tickScene;
// Frames begun so far; incremented at the start of every stepAndDraw.
extern unsigned int frameCounter;
// Arrow keys and F7 / F8 held down.
extern bool leftKeyHeld, rightKeyHeld, upKeyHeld, downKeyHeld;
extern bool f7KeyHeld, f8KeyHeld;

// Internal tick callback of the scene's world: tickScene's onPhysicsTick
// after every fixed substep. The arguments are not used.
void physicsTickCallback(btDynamicsWorld* world, btScalar timeStep);

class Hinge2VehicleDemo : public GlutDemoApplicationEx, public PanelHost {
public:
    Hinge2VehicleDemo();
    // teardownPhysics, then the bases release the world and the graphics.
    ~Hinge2VehicleDemo() override;

    // Graphics state, world, ground, the whole scene, camera, help text.
    // Needs the GL context (textures and display lists are made here).
    void setupPhysics() override;
    // Clear, measure the frame, step the world (unless the frame was too
    // slow after the fifth), debug drawing, drawFrame, flush and swap.
    void stepAndDraw() override;
    // 'a' and 'f' do nothing; 'r' switches the render mode; 'v' puts the
    // camera back to the active vehicle's own view.
    void onKeyDown(unsigned char key, int x, int y) override;
    // Driving keys, F7 / F8, PAGE_UP / PAGE_DOWN; SHIFT + arrows and the
    // rest go to the camera keys of the bases. HOME and INSERT do nothing.
    void onSpecialKeyDown(int key, int x, int y) override;
    // Releases the held keys; F4 selects the next vehicle, releasing F7 or
    // F8 locks the forks where they are.
    void onSpecialKeyUp(int key, int x, int y) override;
    // The base world, then the tick hook.
    void createWorld(bool softBody) override;
    // Every vehicle's wheels and joints leave the world; the vehicle lists
    // and fork records are emptied. Chassis bodies and the world stay.
    void teardownPhysics() override;
    // Every body back at its start (as the bases do it), then every vehicle
    // with the controls it was built with and the forks locked at their
    // start, so nothing drives off by itself and everything drives at once.
    void resetScene() override;
    // Eye behind the active vehicle's chassis, along its heading, turned by
    // cameraYaw and tilted down by cameraPitch (degrees).
    void computeCamera() override;

    // The static ground box (top face at y = 0) with the ground texture.
    virtual void createGround();
    // Drives the active vehicle from this substep's input record (the held
    // keys, or the replay's), then its update.
    virtual void onPhysicsTick();

    // --- The actions of the driving keys (the panels call them too).

    // Drivable vehicle `index`, wrapped into range, becomes the active one
    // with its own camera view (F4 takes the next).
    void selectVehicle(int index) override;
    // A tap against the active vehicle's motion.
    void brakeActiveVehicle();
    // The active vehicle's forks stop where they are (F7 or F8 released).
    void lockForks();
    // The controls the keyboard holds now, and those pressed since the last
    // substep even if already released.
    SubstepInput keyboardInput() const;

    // --- Recording and replay (Hinge2VehicleDemo_recording.cpp).

    // From the next frame on, every action, substep and frame goes to the
    // replay file at path; false (with a message) when it cannot be created.
    bool startRecording(const char* path);
    // From the next frame on, the frames of log run instead of the keyboard
    // and mouse; the camera and view keys still work.
    void startReplay(const ReplayLog& log);
    // Writes the world to dumpAtExitPath, once; nothing without a path.
    void writeExitDump();

    InputJournal journal;
    // Where the world is written at exit (and when a replay ends); "" none.
    std::string dumpAtExitPath;
    // The window loop ends when the replay has finished.
    bool quitWhenReplayFinishes;

    // The vehicles, forks, wooden blocks, railway and trains from the media
    // folder.
    void buildScene();
    // Everything setupPhysics builds before the help text: graphics state,
    // world, ground, the whole scene and the camera.
    void buildWorld();
    // Selects the drivable vehicle named startVehicle, if built.
    void selectStartVehicle();
    // Half the diagonal of the active chassis' bounding box, else 1.
    void updateMinCameraDistance();
    // Twenty blocks 2X x X x X in two rows of ten in front of the forklift
    // that starts at forkliftStart; blockMesh (fitted here) or, when it is
    // null, a compound of three boxes.
    void buildWoodenBlocks(btScalar forkliftWidth, const btVector3& forkliftStart, btTriangleMeshEx* blockMesh);

    // The vehicle builder with this scene's world, contact-processing
    // threshold, vehicle list and textured drawer; see VehicleBuilder.h.
    btHinge2Vehicle* buildVehicle(const btTransform& startTransform, unsigned short numWheels,
                                  unsigned short numSteered, unsigned short driveMode, unsigned short wheelType,
                                  unsigned short wheelLayout, btTriangleMeshEx& chassisMesh,
                                  btTriangleMeshEx& wheelMesh, const btHACDCompoundShapeParams& hacdParams,
                                  bool flatNormals, btScalar chassisMass, btScalar wheelMass,
                                  const btVector3& massCenterOffset, const btVector3& wheelOffset,
                                  const btVector3& wheelShift, btScalar wheelFriction, btCollisionShape* chassisShape,
                                  btCollisionShape* wheelShape, btScalar suspensionTravel);
    VehicleBuildContext buildContext();

    // drivableVehicles[activeVehicle] when that entry exists, else null.
    btHinge2Vehicle* getActiveVehicle() const;

    // Start-up choices of the command line, read by setupPhysics: shadows
    // on or off, and the name of the vehicle to start on ("car", "truck",
    // "forklift", "train1", "train2"; empty or absent from the scene: the
    // first drivable one).
    bool startWithShadows = true;
    // The folder the models and the ground image are read from (./Media
    // unless the program located another).
    MediaLookup media;
    // The scene's files read ahead of the build, when main started that;
    // null or not started: buildScene reads them itself.
    ScenePreload* preload = nullptr;
    std::string startVehicle;
    // The name of each drivableVehicles entry, as buildScene made them.
    btAlignedObjectArray<const char*> drivableVehicleNames;
    // --- What the panels show and do (km/h, metres).
    int drivableVehicleCount() const override { return drivableVehicles.size(); }
    const char* drivableVehicleName(int index) const override;
    int activeVehicleIndex() const override { return getActiveVehicle() ? activeVehicle : -1; }
    float activeVehicleSpeedKmh() const override;
    bool activeForkHeight(float& metres) const override;
    // Distance, pitch and yaw of the active vehicle's own view ('v').
    void resetCameraView();

    float minCameraDistance;
    // Every vehicle the builder made, drivable or not.
    btAlignedObjectArray<btHinge2Vehicle*> allVehicles;
    // The vehicles F4 cycles through, in creation order.
    btAlignedObjectArray<btHinge2Vehicle*> drivableVehicles;
    int activeVehicle;

protected:
    // Seconds since the previous frame; restarts frameClock.
    virtual float measureFrameTime();
    // Replaying: applies the next frame's events and sets its time and
    // whether it steps; false once the replay has finished.
    bool beginReplayFrame(float& frameTime, bool& stepped);
    void finishReplay();
    void applyReplayEvent(const InputEvent& event);
    // The end of the window loop (the program's; a test has none).
    virtual void leaveWindowLoop();

private:
    // Wheel shapes whose wheels teardownPhysics deleted; owned, deleted with
    // the scene.
    btAlignedObjectArray<btCollisionShape*> releasedWheelShapes;
    // Ticks of the frame that is running.
    int substepsThisFrame;
    // SubstepInput bits of the keys pressed since the last tick: a press and
    // release between two substeps still drives for one.
    unsigned pressedSinceSubstep = 0;
    bool replayFinishedShown;
    bool exitDumpWritten;
};
