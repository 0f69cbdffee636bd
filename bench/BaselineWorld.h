#pragma once
// The yardstick for the scene's physics cost: a plain Bullet world of boxes
// dropped onto a ground box, stepped exactly as the scene is (one fixed
// 1/60 s substep per call).
#include "BenchReport.h"

struct BaselineResult {
    Samples substepMs;       // one sample per substep
    Samples perActiveBoxUs;  // each substep's time over its active boxes
    double meanActiveBoxes = 0;
    double meanContacts = 0;  // contact points per substep
    int boxes = 0;
};

// boxes unit cubes (1 kg) in a block of layers 20 x 15, 1.1 apart, the
// lowest 2 above a ground box like the scene's; the first settleSubsteps
// (the fall) are not timed, the next measuredSubsteps are. The boxes never
// fall asleep, so every measured substep works on all of them.
BaselineResult runBaselineWorld(int boxes, int settleSubsteps, int measuredSubsteps);
