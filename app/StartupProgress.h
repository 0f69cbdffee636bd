#pragma once
// What the window shows while setupPhysics builds the scene: the step under
// way (the model loaded, the decompositions running) over a progress bar.
// While it is installed the window stays answered: 'q' or the close button
// run the application's tear-down and end the process at once (exit status
// 0), whatever the build is doing on other threads. runWindowLoop installs it around setupPhysics; the
// application's own callbacks are registered after it.
#include <string>

#include "decomposition/btHACDProgressListener.h"

class StartupProgress : public btHACDProgressListener {
public:
    void install();
    void uninstall();

    // Answers the window's events and, at most every 30 ms, draws.
    void onBuildProgress(const char* step, float fraction) override;

    // The message printed when the user quits during the build.
    static const char* const quitMessage;

private:
    void draw(const char* step, float fraction);
    // The screen appears only once the build has run this long.
    static constexpr double firstDrawDelaySeconds = 0.25;
    double installedSeconds = 0;
    double lastDrawSeconds = -1;
};
