// Recording and replay of the scene: where they start, how a replay frame's
// events reach the same action functions as the keys and the mouse, the end
// of a replay and the world written at exit. The file format is described
// in recorder/ReplayLog.h.
#include <GL/freeglut.h>
#include <btBulletDynamicsCommon.h>

#include <cstdio>

#include "scene/Hinge2VehicleDemo.h"

const char* const replayFinishedMessage = "replay finished";

bool Hinge2VehicleDemo::startRecording(const char* path) {
    if (journal.startRecording(path, media.folder())) return true;
    std::printf("Error. Can't write replay \"%s\"\n", path);
    return false;
}

void Hinge2VehicleDemo::startReplay(const ReplayLog& log) {
    journal.startReplay(log);
    replayFinishedShown = false;
}

// Fills frameTime and stepped only when it returns true; after the last frame both keep the
// caller's values and the end of the replay is handled here. The frame's events are applied first,
// so they have taken effect before the caller learns whether the frame stepped.
bool Hinge2VehicleDemo::beginReplayFrame(float& frameTime, bool& stepped) {
    const ReplayFrame* frame = journal.nextReplayFrame();
    if (!frame) {
        finishReplay();
        return false;
    }
    for (const InputEvent& event : frame->events) applyReplayEvent(event);
    frameTime = frame->frameTime();
    stepped = frame->stepped;
    return true;
}

void Hinge2VehicleDemo::finishReplay() {
    if (replayFinishedShown) return;
    // Set before the work below, because beginReplayFrame comes here again on each further call
    // without a frame; startReplay clears it for a new replay.
    replayFinishedShown = true;
    // Events left over after the last frame must act before the exit dump, or the dump would miss
    // their effect.
    for (const InputEvent& event : journal.trailingEvents()) applyReplayEvent(event);
    std::puts(replayFinishedMessage);
    if (quitWhenReplayFinishes) {
        writeExitDump();
        leaveWindowLoop();
    }
}

void Hinge2VehicleDemo::leaveWindowLoop() { glutLeaveMainLoop(); }

void Hinge2VehicleDemo::applyReplayEvent(const InputEvent& event) {
    // A case must leave by break, never by return, or endApplying would be skipped and the journal
    // would stay in its applying state.
    journal.beginApplying();
    switch (event.kind) {
        case InputEventKind::reset:
            resetScene();
            break;
        case InputEventKind::vehicle:
            selectVehicle(event.value);
            break;
        case InputEventKind::brake:
            brakeActiveVehicle();
            break;
        case InputEventKind::forksLock:
            lockForks();
            break;
        case InputEventKind::grab: {
            alternatePickJoint = event.joint == 1;
            grabAlong(event.from.toBullet(), event.to.toBullet());
            // The body is identified by its index in the world's object array, -1 when nothing was
            // grabbed. With 5 recorded and a miss now, the divergence reads "the grab hit body -1
            // instead of 5".
            const int hit = pickedBody ? world->getCollisionObjectArray().findLinearSearch(pickedBody) : -1;
            if (hit != event.value) {
                char text[96];
                std::snprintf(text, sizeof(text), "the grab hit body %d instead of %d", hit, event.value);
                journal.reportDivergence(text);
            }
            break;
        }
        case InputEventKind::drag:
            dragAlong(event.from.toBullet(), event.to.toBullet());
            break;
        case InputEventKind::release:
            releasePickedBody();
            break;
        case InputEventKind::shot:
            shootBox(event.from.toBullet(), event.to.toBullet(), event.speed);
            break;
        case InputEventKind::removeLast:
            removeLastObject();
            break;
        case InputEventKind::deactivation:
            setDeactivationDisabled(event.value != 0);
            break;
        case InputEventKind::pause:
        case InputEventKind::step:
            // The frames that ran are in the file; pausing the replay is the viewer's.
            break;
    }
    journal.endApplying();
}

void Hinge2VehicleDemo::writeExitDump() {
    if (dumpAtExitPath.empty() || exitDumpWritten || !world) return;
    // Marked before writing, so a second call does nothing.
    exitDumpWritten = true;
    dumpWorld(dumpAtExitPath.c_str());
}
