// SPACE in the scene: the bodies go back to their start transforms as in
// every application, and the vehicles' own state goes back with them.
#include "scene/Hinge2VehicleDemo.h"
#include "vehicle/ForkRecord.h"
#include "vehicle/btHinge2Vehicle.h"

void Hinge2VehicleDemo::resetScene() {
    // Refused during a replay like the bodies' reset, or the vehicles' state
    // would leave the recorded course.
    InputJournal::Action action(&journal, InputEvent::of(InputEventKind::reset));
    if (!action) return;
    GlutDemoApplicationEx::resetScene();
    for (int i = 0; i < allVehicles.size(); ++i)
        if (allVehicles[i]) allVehicles[i]->restoreStartControls();
    for (int i = 0; i < forkRecords.size(); ++i)
        if (forkRecords[i]) forkRecords[i]->lockAtStart();
}
