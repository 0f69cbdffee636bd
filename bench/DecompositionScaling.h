#pragma once
// Decomposition time against mesh size: one model, a torus (strongly
// concave, so HACD has real clusters to find), tessellated to about 250,
// 500, 1000 and 2000 triangles and decomposed with the scene's settings.
#include "BenchReport.h"

struct DecompositionRun {
    int triangles = 0;  // as given to HACD (the torus is welded already)
    int points = 0;
    int hulls = 0;
    Samples ms;
};

// majorSegments x minorSegments x 2 triangles.
DecompositionRun decomposeTorus(int majorSegments, int minorSegments, int minNumClusters, bool addFacesPoints,
                                int repeats);
