#pragma once
// The one fixed physics substep of the scene. The world is stepped with it,
// and every motor limit of the vehicles is tuned as the largest impulse one
// such substep may apply, so the conversion to Bullet's forces is derived
// from it here and the two cannot drift apart. No GL, no Bullet objects.
#include <LinearMath/btScalar.h>

// Seconds of one physics substep (1/60 s).
const btScalar fixedSubstep = btScalar(1) / btScalar(60);

// Substeps per second: a motor impulse per substep times this is the force
// Bullet's motors take (they divide by the step rate themselves).
const btScalar motorSubstepRate = btScalar(1) / fixedSubstep;
