/*
 * Keeps one mode and a nesting depth that decide together whether an action passes and whether it
 * reaches the file. Substep inputs gather in a pending frame until the frame closes and is
 * written; in a replay the same calls read from the running frame instead. So each frame goes
 * nextReplayFrame, substepInput per substep, then endFrame.
 */
#include "recorder/InputJournal.h"

#include <cstdio>

#include "recorder/ReplayMedia.h"

InputJournal::Action::Action(InputJournal* journal, const InputEvent& event)
    : journal(journal), recorded(event), admitted(!journal || journal->admit(event)) {
    // A refused action leaves the depth alone, and the destructor mirrors this.
    if (journal && admitted) ++journal->nesting;
}

InputJournal::Action::~Action() {
    if (!journal || !admitted) return;
    // An enclosing Quiet or Action keeps the depth above zero, so nothing inside it is written.
    if (--journal->nesting == 0 && journal->currentMode == recording) journal->writer.writeEvent(recorded);
}

bool InputJournal::admit(const InputEvent& event) {
    // Depth is tested first: a nested action passes in a replay even when applying is 0.
    if (nesting > 0 || currentMode != replaying) return true;
    return applying > 0;
}

bool InputJournal::startRecording(const char* path, const std::string& mediaFolder) {
    if (!writer.open(path, currentReplayHeader(mediaFolder))) return false;
    currentMode = recording;
    pending = ReplayFrame();
    frames = 0;
    return true;
}

void InputJournal::startReplay(const ReplayLog& replay) {
    log = replay;
    currentMode = replaying;
    nextFrame = 0;
    // Points into the log just replaced, so it must be dropped.
    running = nullptr;
    frames = 0;
    divergenceReported = false;
}

bool InputJournal::stop() {
    if (currentMode != recording) return true;
    currentMode = live;
    return writer.close();
}

void InputJournal::note(const InputEvent& event) {
    if (currentMode == recording && nesting == 0) writer.writeEvent(event);
}

SubstepInput InputJournal::substepInput(const SubstepInput& keyboard) {
    if (currentMode == recording) {
        pending.substeps.push_back(keyboard);
        return keyboard;
    }
    if (currentMode != replaying) return keyboard;
    // Outside a replay frame (after the end) nothing is held.
    if (!running || nextSubstep >= running->substeps.size()) {
        ++nextSubstep;
        return SubstepInput();
    }
    return running->substeps[nextSubstep++];
}

const ReplayFrame* InputJournal::nextReplayFrame() {
    if (currentMode != replaying || nextFrame >= log.frames.size()) return nullptr;
    // Advancing here makes replayFinished() true once the last frame is handed out, before that
    // frame has run.
    running = &log.frames[nextFrame++];
    nextSubstep = 0;
    return running;
}

const std::vector<InputEvent>& InputJournal::trailingEvents() const {
    static const std::vector<InputEvent> none;
    return replayFinished() ? log.trailingEvents : none;
}

void InputJournal::endFrame(float frameTime, bool stepped, int substepsRun) {
    if (currentMode == recording) {
        pending.frameTimeBits = floatBits(frameTime);
        pending.stepped = stepped;
        // A frame's substeps are those its tick saw; a skipped frame has none.
        if (!stepped) pending.substeps.clear();
        writer.writeFrame(pending);
        pending = ReplayFrame();
    } else if (currentMode == replaying && running) {
        const int recorded = int(running->substeps.size());
        if (substepsRun != recorded) {
            char text[128];
            std::snprintf(text, sizeof(text), "%d substeps instead of %d", substepsRun, recorded);
            reportDivergence(text);
        }
        running = nullptr;
    }
    ++frames;
}

void InputJournal::reportDivergence(const std::string& what) {
    if (divergenceReported) return;
    divergenceReported = true;
    // frames counts closed frames, so with 41 closed the running one is 42.
    std::printf("Error. Replay diverged at frame %d: %s\n", frames + 1, what.c_str());
}
