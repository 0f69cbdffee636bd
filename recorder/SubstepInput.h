#pragma once
// What steers the active vehicle during one fixed 1/60 s physics substep:
// the driving and fork controls held. The keyboard, a replay file and a
// test's key timeline all produce this record; the scene's tick applies it.
// This header includes no GL header.

struct SubstepInput {
    enum Held : unsigned {
        left = 1,
        right = 2,
        up = 4,
        down = 8,
        forksUp = 16,    // F7
        forksDown = 32,  // F8
    };
    static const unsigned allHeld = 63;

    unsigned held = 0;

    bool has(Held control) const { return (held & control) != 0; }
    bool operator==(const SubstepInput& other) const { return held == other.held; }
    bool operator!=(const SubstepInput& other) const { return held != other.held; }
};
