#pragma once
// What the panels need from a scene with vehicles, beyond the application
// itself: the drivable vehicles by name, the active one's speed and fork
// height, and choosing one. Speeds are km/h, heights metres.
// This header includes no GL header.

class PanelHost {
public:
    virtual ~PanelHost() = default;

    virtual int drivableVehicleCount() const = 0;
    // "car", "truck", "forklift", "train 1", "train 2"; "vehicle" when unknown.
    virtual const char* drivableVehicleName(int index) const = 0;
    // -1 when there is no active vehicle.
    virtual int activeVehicleIndex() const = 0;
    // Speed of the active vehicle's chassis, 0 without one.
    virtual float activeVehicleSpeedKmh() const = 0;
    // Height of the active vehicle's forks above their lowest position;
    // false for a vehicle without forks.
    virtual bool activeForkHeight(float& metres) const = 0;
    // Makes vehicle index (wrapped into range) the active one, as F4 does.
    virtual void selectVehicle(int index) = 0;
};
