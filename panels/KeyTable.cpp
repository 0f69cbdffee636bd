/*
 * Holds the text of the key help as constant data, one row per action with its group, its keys and
 * a description. The help panel walks the rows from first to last and starts a heading where the
 * group text changes. Nothing here binds a key: a row only describes an action, so the handling of
 * keys has to be kept in step separately.
 */
#include "panels/KeyTable.h"

// Row order is display order, and rows of one group must stay together. The strings are read
// without a null check, so each row needs all three. Backticks are stripped from the action text
// but not from the keys. The header's extern declaration must be included first: without it a
// const array has internal linkage and other files could not link to it.
const KeyBinding keyTable[] = {
    {"Driving (the active vehicle)", "Up / Down", "accelerate / reverse; one tap of the opposite arrow while moving brakes"},
    {"Driving (the active vehicle)", "Left / Right", "steer"},
    {"Driving (the active vehicle)", "F4", "next vehicle: car, truck, forklift, first train, second train"},
    {"Driving (the active vehicle)", "F7 / F8", "forklift: forks up / down (they lock where you let go)"},
    {"Driving (the active vehicle)", "Shift + arrows", "turn the camera around the vehicle"},
    {"Driving (the active vehicle)", "v", "camera back to the vehicle's own view"},
    {"Driving (the active vehicle)", "Page Up / Page Down, mouse wheel", "zoom"},
    {"Driving (the active vehicle)", "Space",
     "reset every body to its start, and every vehicle with it: braked, steering straight, forks down"},

    {"View and debugging", "F1", "show / hide this key help"},
    {"View and debugging", "F2", "show / hide the settings panel"},
    {"View and debugging", "Esc", "close the key help and the settings panel"},
    {"View and debugging", "r", "models / collision shapes (also hides the ray-cast screenshot)"},
    {"View and debugging", "g", "shadows on / off"},
    {"View and debugging", "o", "perspective / orthographic view"},
    {"View and debugging", "R", "show / hide a 256-pixel ray-cast screenshot of the view"},
    {"View and debugging", "h", "text overlay: the profiler's zones and their share of the time"},
    {"View and debugging", "p", "in the text overlay: each zone's time per physics step and calls"},
    {"View and debugging", "1-9, 0", "in the text overlay: enter a zone's children, 0 goes back"},
    {"View and debugging", "w, c, C, L, N", "debug drawing: wireframe, contact points, constraints, limits, normals"},
    {"View and debugging", "d", "deactivation on / off"},
    {"View and debugging", "u", "checker texture on collision shapes"},
    {"View and debugging", "i, s", "pause, single step"},
    {"View and debugging", "+ / -", "shooting speed, 10 to 200 m/s in steps of 10"},
    {"View and debugging", ".", "shoot a box at the mouse cursor"},
    {"View and debugging", "=", "write the physics world to `testFile.bullet`"},
    {"View and debugging", "End", "remove the last body of the world (not one held by a joint)"},
    {"View and debugging", "q", "quit"},

    {"Mouse", "right button", "grab a body and drag it"},
    {"Mouse", "middle button", "shoot a box"},
    {"Mouse", "Alt or Ctrl + left button", "turn the camera"},
    {"Mouse", "Alt or Ctrl + right button", "zoom"},
};

// Computed here because the header declares the array without a length, so sizeof works only after
// the definition above. Added rows are counted automatically.
const size_t keyTableSize = sizeof(keyTable) / sizeof(keyTable[0]);
