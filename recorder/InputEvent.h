#pragma once
// One action that steers the simulation, as the function performing it
// received it. Actions happen between frames (GLUT delivers input between
// two idle steps), so a replay applies them before the next frame's first
// substep. Positions and directions are world coordinates, never window
// pixels: the camera may be elsewhere during a replay.
// This header includes no GL header.
#include <LinearMath/btVector3.h>

enum class InputEventKind {
    reset,         // every body back to its start
    vehicle,       // value: index of the drivable vehicle selected
    brake,         // the active vehicle brakes (a tap against its motion)
    forksLock,     // the forks stop where they are (F7 / F8 released)
    grab,          // ray from -> to; value: body index hit (-1 none); joint: 0 point, 1 locked 6-dof
    drag,          // the held point moves onto the ray from -> to
    release,       // the grab joint goes
    shot,          // a box from `from` along unit direction `to` at speed
    removeLast,    // the world's last object goes (End)
    deactivation,  // value 1: bodies never sleep, 0: they may
    pause,         // value 1: paused, 0: running (no frames run while paused)
    step,          // the next frame is a single step
};

struct InputVector {
    float x = 0, y = 0, z = 0;

    InputVector() = default;
    explicit InputVector(const btVector3& v) : x(v.x()), y(v.y()), z(v.z()) {}
    btVector3 toBullet() const { return btVector3(x, y, z); }
};

struct InputEvent {
    InputEventKind kind = InputEventKind::reset;
    int value = 0;
    int joint = 0;
    InputVector from;
    InputVector to;
    float speed = 0;

    static InputEvent of(InputEventKind kind, int value = 0) {
        InputEvent event;
        event.kind = kind;
        event.value = value;
        return event;
    }
};
