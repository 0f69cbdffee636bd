#pragma once
// Where the application's actions and the scene's substeps meet the
// recorder. Live, it lets everything through. Recording, it writes every
// admitted action, every substep's input and every frame to a replay file.
// Replaying, it hands out the file's frames and substep inputs and admits
// only the actions the replay applies itself, so the keyboard and mouse no
// longer steer the simulation (camera and view keys are not actions and
// keep working). Needs no GL.
#include <string>

#include "recorder/ReplayLog.h"
#include "recorder/ReplayWriter.h"

class InputJournal {
public:
    enum Mode { live, recording, replaying };

    // Admission of one action, taken at the entry of the function that
    // performs it; that function returns at once when it is refused. Actions
    // nested in an admitted one (a reset releasing the grab) belong to it
    // and are neither refused nor written. The event is written when the
    // guard ends, so the function may complete it (the body a grab hit).
    class Action {
    public:
        Action(InputJournal* journal, const InputEvent& event);
        ~Action();
        Action(const Action&) = delete;
        Action& operator=(const Action&) = delete;
        explicit operator bool() const { return admitted; }
        InputEvent& event() { return recorded; }

    private:
        InputJournal* journal;
        InputEvent recorded;
        bool admitted;
    };

    // What the program does by itself (building the scene) is no input:
    // while a Quiet lasts every action is admitted and none is written.
    class Quiet {
    public:
        explicit Quiet(InputJournal& journal) : journal(journal) { ++journal.nesting; }
        ~Quiet() { --journal.nesting; }
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;

    private:
        InputJournal& journal;
    };

    Mode mode() const { return currentMode; }

    // Starts writing a replay with the header of this program and the
    // media of mediaFolder; false when the file cannot be created.
    bool startRecording(const char* path, const std::string& mediaFolder = "./Media");
    // Plays log from its first frame.
    void startReplay(const ReplayLog& log);
    // Recording: writes the closing line. False when the file is incomplete.
    bool stop();

    // Written when recording (pause and single step: the file says when the
    // drive was paused; the frames it holds are those that ran).
    void note(const InputEvent& event);

    // The input of the substep that just ran: `keyboard` live and recording
    // (and written), the file's while replaying.
    SubstepInput substepInput(const SubstepInput& keyboard);

    // Replaying: the next frame to run, null when the replay has finished.
    const ReplayFrame* nextReplayFrame();
    // Events left after the last frame; empty before the end.
    const std::vector<InputEvent>& trailingEvents() const;
    bool replayFinished() const { return currentMode == replaying && nextFrame >= log.frames.size(); }
    // The replay applies an action: admitted while this lasts.
    void beginApplying() { ++applying; }
    void endApplying() { --applying; }

    // Closes the frame that just ran: recording writes it; replaying checks
    // that Bullet ran as many substeps as recorded.
    void endFrame(float frameTime, bool stepped, int substepsRun);

    // Replaying: the first sign that the world is no longer the recorded
    // one; printed once.
    void reportDivergence(const std::string& what);
    bool diverged() const { return divergenceReported; }
    // Frames closed so far (recording or replaying).
    int framesDone() const { return frames; }

private:
    bool admit(const InputEvent& event);

    Mode currentMode = live;
    ReplayWriter writer;
    ReplayFrame pending;  // recording: substeps of the frame that is running
    ReplayLog log;
    size_t nextFrame = 0;
    size_t nextSubstep = 0;
    const ReplayFrame* running = nullptr;
    int nesting = 0;
    int applying = 0;
    int frames = 0;
    bool divergenceReported = false;
};
