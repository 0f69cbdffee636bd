#pragma once
// Where a long build reports what it is doing: the window shows it while the
// scene is built (and answers its keys meanwhile). No GL here.
class btHACDProgressListener {
public:
    virtual ~btHACDProgressListener() = default;
    // Called on the building thread between steps and, while decompositions
    // run on other threads, every few tens of milliseconds. `step` is one
    // line ("Decomposing trainWagon.obj 40%"); fraction in [0, 1].
    virtual void onBuildProgress(const char* step, float fraction) = 0;

    // The listener builds report to; null (the default) = none.
    static btHACDProgressListener* active;
};

// Reports to the active listener, if any.
void reportBuildProgress(const char* step, float fraction);
