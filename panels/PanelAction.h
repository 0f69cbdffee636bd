#pragma once
// A request from a panel control, carried out between frames through the
// same function the control's key reaches. Controls only queue them: a key
// such as 's' steps and draws a whole frame, which must not happen while
// the panels themselves are being drawn.
// This header includes no GL header.

struct PanelAction {
    enum Kind { key, selectVehicle, shootSpeed };
    Kind kind;
    int value;          // the ASCII key, or the vehicle index
    float speed = 0;    // shootSpeed: m/s
};
