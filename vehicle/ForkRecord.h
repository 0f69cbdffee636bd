#pragma once
// The forks of a forklift: the slider joint that moves them and how the
// scene drives it while F7 or F8 is held. One record per forklift, owned by
// forkRecords; the forklift's chassis keeps the record's 1-based index in
// forkRecords as its userValue (0: no forks).
#include <LinearMath/btAlignedObjectArray.h>

class btCollisionObject;
class btSliderConstraint;

struct ForkRecord {
    btSliderConstraint* slider;  // not owned (the world's)
    float lowerLimit;            // lowest slider position while the forks move
    float upperLimit;            // highest slider position while the forks move
    float motorForce;            // largest linear motor impulse per fixed substep while driven
    float motorVelocity;         // linear motor speed (F7 +, F8 -)

    // Opens the limits to [lowerLimit, upperLimit] and drives the linear
    // motor at velocity with motorForce per substep (times motorSubstepRate as
    // Bullet's motor force). Nothing without a slider.
    void drive(float velocity);
    // Motor off; both linear limits at the current slider position, clamped
    // to [lowerLimit, upperLimit], so the forks hold where they are.
    void lock();
    // Motor off; both linear limits at lowerLimit, where the forks start.
    void lockAtStart();
};

// Every fork record, allocated with new; the index + 1 is the userValue of
// the forklift's chassis.
extern btAlignedObjectArray<ForkRecord*> forkRecords;

// The record whose 1-based index the chassis carries as its userValue; null
// for a null chassis, a chassis without one or an index out of range.
ForkRecord* findForkRecord(const btCollisionObject* chassis);

// Deletes every record and empties forkRecords (tear-down).
void deleteForkRecords();
