#pragma once
// Times the steps of the scene's real start-up as they happen: the link
// options of quorvel-bench (bench/scene.cmake) wrap the library's model
// readers, the decomposition constructor, texture loading and footprint
// compilation, so every call made by setupPhysics from another object file
// passes through here (so do the meshes' physics views, to name the model
// a decomposition was made from). Recording only happens between start() and stop();
// otherwise the wrappers just forward.
#include <string>
#include <vector>

struct StartupEvent {
    enum Kind { ModelLoad, Decomposition, Texture, Footprint } kind;
    // The file read, or the model a decomposition or footprint was made from.
    std::string what;
    double ms = 0;
    int depth = 0;  // 0 for a call made directly by the scene, 1 inside another recorded call
    bool ok = true;
    // Model loads: vertices and triangles read. Decompositions: HACD's input
    // after the default weld, and the hulls made.
    long points = 0, triangles = 0;
    int hulls = 0;
    long hullVertices = 0;
};

namespace startupProbe {

void start();
void stop();
const std::vector<StartupEvent>& events();
// Time the probe itself spent counting (to subtract from the enclosing total).
double overheadMs();

}  // namespace startupProbe
