#pragma once
// What HACD found for one decomposition, before any child shape is made: the
// hulls of every run in the order HACD gave them, and the messages the
// pipeline printed on the way. A compound built from a hull set is the same
// whether the set was just computed, computed on another thread or read
// back from the cache.
#include <LinearMath/btVector3.h>

#include <string>
#include <vector>

struct btHACDHull {
    int subPartIndex = -1;          // -1 in whole-mesh mode
    std::vector<btVector3> points;  // mesh frame, single precision as HACD's output is converted
    std::vector<int> triangles;     // three indices into points per triangle
};

struct btHACDHullSet {
    std::vector<btHACDHull> hulls;
    // The pipeline's messages, printed when the compound is built (so that
    // parallel runs do not interleave them and cached runs repeat them).
    std::string messages;
    // False when a run failed (HACD error, no memory): such a set is not
    // worth keeping.
    bool complete = true;
};
