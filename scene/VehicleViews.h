#pragma once
// Each vehicle's own follow view: how far back and how high the camera
// starts, and where it looks, so that the whole vehicle shows from behind
// and above (a truck over its trailer, a forklift with its forks).
// This header includes no GL header.

struct VehicleView {
    float distance;  // eye to target, metres
    float pitch;     // degrees down
    float yaw;       // degrees turned about the vertical from straight behind
    float behind;    // target moved back along the heading from the chassis, metres
    float lift;      // target raised above the chassis, metres
};

// The view for a vehicle name of the scene ("car", "truck", ...); the car's
// for a name it does not know.
VehicleView vehicleViewFor(const char* name);
