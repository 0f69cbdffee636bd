#include "scene/VehicleViews.h"

#include <cstring>

namespace {

struct NamedView {
    const char* name;
    VehicleView view;
};

// The car's view frames it well and is the reference; the others were
// fitted by eye in a 640 x 480 window until the vehicle filled about as
// much of it.
const NamedView views[] = {
    {"car", {10.0f, 22.5f, 0.0f, 0.0f, 0.0f}},
    // The trailer is taller than the cab: from straight behind it hides the
    // cab, so the truck is seen from behind and to one side.
    {"truck", {14.0f, 28.0f, 40.0f, 4.0f, 0.0f}},
    // From behind, the mast hides the forks: also seen from one side.
    {"forklift", {10.0f, 50.0f, 45.0f, -1.5f, 0.0f}},
    {"train 1", {18.0f, 24.0f, 0.0f, 0.0f, 0.0f}},
    {"train 2", {18.0f, 24.0f, 0.0f, 0.0f, 0.0f}},
};

}  // namespace

VehicleView vehicleViewFor(const char* name) {
    for (const NamedView& named : views)
        if (name && std::strcmp(named.name, name) == 0) return named.view;
    return views[0].view;
}
