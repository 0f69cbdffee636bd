// The interactive side of the demo scene: the frame (timing, slow-frame
// guard, stepping, drawing), the driving keys turned into driving calls once
// per physics substep, F4 / F7 / F8, zoom, the follow camera and tear-down.
#include <GL/freeglut.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/BitmapFont.h"
#include "render/GL_MyShapeDrawer.h"
#include "scene/Hinge2VehicleDemo.h"
#include "vehicle/FixedSubstep.h"
#include "scene/VehicleViews.h"
#include "vehicle/ForkRecord.h"
#include "vehicle/btHinge2Vehicle.h"
#include "vehicle/btMyDefaultMotionState.h"

const char* const slowFrameMessage = "Error. CPU is not fast enough to produce physic support at frame n.%d\n";

unsigned int frameCounter = 0;
bool leftKeyHeld = false;
bool rightKeyHeld = false;
bool upKeyHeld = false;
bool downKeyHeld = false;
bool f7KeyHeld = false;
bool f8KeyHeld = false;

namespace {

// The float just above 0.1 s: a frame longer than a tenth of a second.
const float slowFrameSeconds = 0.10000001f;
const float degreesToRadians = 0.017453292f;

bool isArrowKey(int key) {
    return key == GLUT_KEY_LEFT || key == GLUT_KEY_UP || key == GLUT_KEY_RIGHT || key == GLUT_KEY_DOWN;
}

ForkRecord* forksOf(btHinge2Vehicle* vehicle) { return vehicle ? findForkRecord(vehicle->getChassis()) : nullptr; }

}  // namespace

float Hinge2VehicleDemo::measureFrameTime() {
    const float dt = float(frameClock.getTimeMicroseconds()) * 1e-6f;
    frameClock.reset();
    return dt;
}

void Hinge2VehicleDemo::stepAndDraw() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ++frameCounter;
    float dt = measureFrameTime();
    // Paused, only single steps run: each advances one substep, however long
    // the pause has lasted (the slow-frame guard would drop it otherwise).
    if (idle) dt = fixedSubstep;
    // Start-up frames are long; after them a slow frame drops its time
    // rather than letting the world fall ever further behind.
    bool stepped = !(dt > slowFrameSeconds && frameCounter > 5);
    // A replay runs the recorded frame time, bit for bit, whatever this
    // frame took: Bullet then runs the recorded substeps.
    const bool running = journal.mode() != InputJournal::replaying || beginReplayFrame(dt, stepped);
    substepsThisFrame = 0;
    if (running) {
        if (!stepped)
            std::printf(slowFrameMessage, frameCounter);
        else if (world)
            world->stepSimulation(dt, 5, fixedSubstep);
        journal.endFrame(dt, stepped, substepsThisFrame);
    }
    // The world's debug drawing is part of drawFrame, over the models.
    drawFrame();
    // Unblended, each glyph keeps its black cell: readable on sky, grass and trailer alike.
    if (journal.replayFinished()) drawText(10, windowHeight - 10, replayFinishedMessage, 1, 1, 0, false);
    glFlush();
    presentFrame();
}

SubstepInput Hinge2VehicleDemo::keyboardInput() const {
    SubstepInput input;
    input.held = pressedSinceSubstep;
    if (leftKeyHeld) input.held |= SubstepInput::left;
    if (rightKeyHeld) input.held |= SubstepInput::right;
    if (upKeyHeld) input.held |= SubstepInput::up;
    if (downKeyHeld) input.held |= SubstepInput::down;
    if (f7KeyHeld) input.held |= SubstepInput::forksUp;
    if (f8KeyHeld) input.held |= SubstepInput::forksDown;
    return input;
}

void Hinge2VehicleDemo::onPhysicsTick() {
    ++substepsThisFrame;
    const SubstepInput input = journal.substepInput(keyboardInput());
    // This substep has used the presses (a replay's input carries them).
    pressedSinceSubstep = 0;
    btHinge2Vehicle* vehicle = getActiveVehicle();
    if (!vehicle) return;
    if (input.has(SubstepInput::left)) vehicle->steerLeft();
    if (input.has(SubstepInput::right)) vehicle->steerRight();
    if (input.has(SubstepInput::up)) vehicle->accelerate();
    if (input.has(SubstepInput::down)) vehicle->decelerate();
    if (ForkRecord* forks = forksOf(vehicle)) {
        // F8 wins when both are held: it is applied last.
        if (input.has(SubstepInput::forksUp)) forks->drive(forks->motorVelocity);
        if (input.has(SubstepInput::forksDown)) forks->drive(-forks->motorVelocity);
        // A tap released before the substep that used it: the release found
        // the forks locked, so they stop once no fork key is in the input.
        if (!input.has(SubstepInput::forksUp) && !input.has(SubstepInput::forksDown) && forks->slider &&
            forks->slider->getPoweredLinMotor())
            forks->lock();
    }
    vehicle->update();
}


void Hinge2VehicleDemo::brakeActiveVehicle() {
    InputJournal::Action action(&journal, InputEvent::of(InputEventKind::brake));
    if (!action) return;
    if (btHinge2Vehicle* vehicle = getActiveVehicle()) vehicle->brake();
}

void Hinge2VehicleDemo::lockForks() {
    InputJournal::Action action(&journal, InputEvent::of(InputEventKind::forksLock));
    if (!action) return;
    if (ForkRecord* forks = forksOf(getActiveVehicle())) forks->lock();
}

void Hinge2VehicleDemo::onKeyDown(unsigned char key, int x, int y) {
    switch (key) {
        case 'a':  // free flight is not available in the scene
        case 'f':
            return;
        case 'r':
            renderMode = (renderMode == 2 || renderMode == -1) ? 1 : renderMode + 1;
            break;
        case 'v':
            resetCameraView();
            return;
        default:
            break;
    }
    GlutDemoApplicationEx::onKeyDown(key, x, y);
}

void Hinge2VehicleDemo::onSpecialKeyDown(int key, int x, int y) {
    readModifiers();
    if (btHinge2Vehicle* vehicle = getActiveVehicle()) {
        if ((modifierKeys & 1) && isArrowKey(key)) {
            GlutDemoApplicationEx::onSpecialKeyDown(key, x, y);
            return;
        }
        switch (key) {
            case GLUT_KEY_F7:
                f7KeyHeld = true;
                pressedSinceSubstep |= SubstepInput::forksUp;
                return;
            case GLUT_KEY_F8:
                f8KeyHeld = true;
                pressedSinceSubstep |= SubstepInput::forksDown;
                return;
            case GLUT_KEY_LEFT:
                leftKeyHeld = true;
                pressedSinceSubstep |= SubstepInput::left;
                return;
            case GLUT_KEY_RIGHT:
                rightKeyHeld = true;
                pressedSinceSubstep |= SubstepInput::right;
                return;
            case GLUT_KEY_UP:
                // One tap against the motion brakes; holding on drives.
                if (vehicle->isMovingBackward())
                    brakeActiveVehicle();
                else {
                    upKeyHeld = true;
                    pressedSinceSubstep |= SubstepInput::up;
                }
                return;
            case GLUT_KEY_DOWN:
                if (vehicle->isMovingForward())
                    brakeActiveVehicle();
                else {
                    downKeyHeld = true;
                    pressedSinceSubstep |= SubstepInput::down;
                }
                return;
            default:
                break;
        }
    }
    switch (key) {
        case GLUT_KEY_PAGE_UP:
            cameraDistance -= 0.3f;
            if (cameraDistance < minCameraDistance) cameraDistance = minCameraDistance;
            break;
        case GLUT_KEY_PAGE_DOWN:
            cameraDistance += 0.3f;
            break;
        case GLUT_KEY_HOME:  // does not pause the simulation here
        case GLUT_KEY_INSERT:
            break;
        default:
            GlutDemoApplicationEx::onSpecialKeyDown(key, x, y);
            break;
    }
}

void Hinge2VehicleDemo::onSpecialKeyUp(int key, int /*x*/, int /*y*/) {
    switch (key) {
        case GLUT_KEY_F4:
            // Held keys carry over to the next vehicle.
            selectVehicle(activeVehicle + 1 < drivableVehicles.size() ? activeVehicle + 1 : 0);
            break;
        case GLUT_KEY_F7:
            f7KeyHeld = false;
            [[fallthrough]];  // and everything releasing F8 does
        case GLUT_KEY_F8:
            f8KeyHeld = false;
            if (forksOf(getActiveVehicle())) lockForks();
            break;
        case GLUT_KEY_LEFT:
            leftKeyHeld = false;
            break;
        case GLUT_KEY_RIGHT:
            rightKeyHeld = false;
            break;
        case GLUT_KEY_UP:
            upKeyHeld = false;
            break;
        case GLUT_KEY_DOWN:
            downKeyHeld = false;
            break;
        default:
            break;
    }
}

void Hinge2VehicleDemo::computeCamera() {
    btTransform model = btTransform::getIdentity();
    if (btHinge2Vehicle* vehicle = getActiveVehicle()) {
        if (btRigidBody* chassis = vehicle->getChassis()) {
            btMotionState* motionState = chassis->getMotionState();
            if (btMyDefaultMotionState* shifted = dynamic_cast<btMyDefaultMotionState*>(motionState))
                model = shifted->getModelTransform();
            else if (btDefaultMotionState* plain = dynamic_cast<btDefaultMotionState*>(motionState))
                model = plain->m_graphicsWorldTrans;
            else if (motionState)
                motionState->getWorldTransform(model);
            else
                model = chassis->getWorldTransform();
        }
    }
    if (cameraDistance < minCameraDistance) cameraDistance = minCameraDistance;

    // Heading: the direction of the chassis' local z axis on the ground,
    // with the two gimbal cases of the Euler decomposition.
    const btMatrix3x3& m = model.getBasis();
    const btScalar halfPi = btScalar(SIMD_HALF_PI);
    const btScalar e = std::asin(btClamped(-m[1][2], btScalar(-1), btScalar(1)));
    btScalar heading;
    if (e > -halfPi && e < halfPi)
        heading = std::atan2(m[0][2], m[2][2]);
    else if (e <= -halfPi)
        heading = -std::atan2(-m[0][1], m[0][0]);
    else
        heading = std::atan2(-m[0][1], m[0][0]);

    // The vehicle's own view may look at a point behind or above the chassis.
    const VehicleView view = vehicleViewFor(getActiveVehicle() ? drivableVehicleName(activeVehicle) : nullptr);
    const btVector3 forward(std::sin(heading), 0, std::cos(heading));
    cameraTarget = model.getOrigin() - view.behind * forward + btVector3(0, view.lift, 0);

    const btQuaternion yaw(btVector3(0, 1, 0), heading + cameraYaw * degreesToRadians);
    const btQuaternion pitch(btVector3(1, 0, 0), cameraPitch * degreesToRadians);
    const btMatrix3x3 rotation(yaw * pitch);
    cameraTransform.setBasis(rotation);
    cameraPosition = cameraTarget - cameraDistance * rotation.getColumn(2);
    cameraTransform.setOrigin(cameraPosition);
    cameraUp = btVector3(0, 1, 0);
}

void Hinge2VehicleDemo::selectVehicle(int index) {
    InputJournal::Action action(&journal, InputEvent::of(InputEventKind::vehicle, index));
    if (!action) return;
    const int count = drivableVehicles.size();
    activeVehicle = count > 0 ? ((index % count) + count) % count : 0;
    updateMinCameraDistance();
    resetCameraView();
}

void Hinge2VehicleDemo::resetCameraView() {
    const VehicleView view = vehicleViewFor(getActiveVehicle() ? drivableVehicleName(activeVehicle) : nullptr);
    cameraDistance = view.distance;
    cameraPitch = view.pitch;
    cameraYaw = view.yaw;
}

const char* Hinge2VehicleDemo::drivableVehicleName(int index) const {
    if (index < 0 || index >= drivableVehicleNames.size() || !drivableVehicleNames[index]) return "vehicle";
    // The command line's names, as a user reads them.
    const char* const name = drivableVehicleNames[index];
    if (std::strcmp(name, "train1") == 0) return "train 1";
    if (std::strcmp(name, "train2") == 0) return "train 2";
    return name;
}

float Hinge2VehicleDemo::activeVehicleSpeedKmh() const {
    btHinge2Vehicle* vehicle = getActiveVehicle();
    btRigidBody* chassis = vehicle ? vehicle->getChassis() : nullptr;
    return chassis ? float(chassis->getLinearVelocity().length()) * 3.6f : 0.0f;
}

bool Hinge2VehicleDemo::activeForkHeight(float& metres) const {
    ForkRecord* forks = forksOf(getActiveVehicle());
    if (!forks || !forks->slider) return false;
    metres = float(forks->slider->getLinearPos()) - forks->lowerLimit;
    return true;
}

void Hinge2VehicleDemo::teardownPhysics() {
    // The world as it is at the end, before the vehicles lose their wheels.
    writeExitDump();
    if (!journal.stop()) std::printf("Error. The replay file could not be written completely\n");
    for (int i = 0; i < allVehicles.size(); ++i) {
        btHinge2Vehicle* vehicle = allVehicles[i];
        if (!vehicle) continue;
        // Wheel shapes are shared by the wheels (and vehicles) built with
        // them; once the wheels are gone no world object leads to them.
        for (int list = 0; list < 2; ++list) {
            const btAlignedObjectArray<btRigidBody*>& wheels =
                list == 0 ? vehicle->steeredWheels : vehicle->otherWheels;
            for (int w = 0; w < wheels.size(); ++w) {
                btCollisionShape* shape = wheels[w] ? wheels[w]->getCollisionShape() : nullptr;
                if (shape && releasedWheelShapes.findLinearSearch(shape) == releasedWheelShapes.size())
                    releasedWheelShapes.push_back(shape);
            }
        }
        vehicle->clear();
        // Nothing else refers to a vehicle once its wheels and joints are gone.
        delete vehicle;
    }
    allVehicles.clear();
    drivableVehicles.clear();
    activeVehicle = 0;
    deleteForkRecords();
}
