#pragma once
// The driving operations the scene applies to the active vehicle, once per
// physics tick: any of the four commands, then exactly one update().
class btRigidBody;

class IDrivingInterface {
public:
    virtual void accelerate() = 0;
    virtual void decelerate() = 0;
    virtual void steerLeft() = 0;
    virtual void steerRight() = 0;
    virtual void update() = 0;
    virtual btRigidBody* getChassis() = 0;
    virtual void brake() = 0;
    // Both read the commanded engine velocity, not the bodies' motion.
    virtual bool isMovingBackward() = 0;
    virtual bool isMovingForward() = 0;

protected:
    // Not virtual: vehicles are never deleted through this interface, and a
    // protected destructor makes the compiler refuse such a delete.
    ~IDrivingInterface() = default;
};
