#pragma once
// A hierarchical profiler of our own. The installed Bullet is built without
// its profiler, but its zones (BT_PROFILE) still reach two hooks; install()
// routes them here. The tree keeps per-zone call counts and total times;
// ProfileIterator walks it one level at a time. Times are milliseconds.
// Only the thread that called install() is recorded.
#include <string>

class ProfileNode {
public:
    ProfileNode(const char* name, ProfileNode* parent);
    ~ProfileNode();
    ProfileNode(const ProfileNode&) = delete;
    ProfileNode& operator=(const ProfileNode&) = delete;

    // The child with this name, created on first use (appended last).
    ProfileNode* getSubNode(const char* zoneName);
    ProfileNode* getParent() const { return parent; }
    ProfileNode* getChild() const { return child; }
    ProfileNode* getSibling() const { return sibling; }
    const char* getName() const { return name.c_str(); }

    // Zero counts and times of this node and everything below it.
    void reset(double nowMs);
    void call(double nowMs);
    // True when the outermost call of a recursion has ended.
    bool leave(double nowMs);

    int getTotalCalls() const { return totalCalls; }
    double getTotalTime() const { return totalTime; }

private:
    std::string name;
    int totalCalls = 0;
    double totalTime = 0.0;
    double startTime = 0.0;
    int recursionCounter = 0;
    ProfileNode* parent;
    ProfileNode* child = nullptr;
    ProfileNode* sibling = nullptr;
};

// Cursor on one level of the tree: a parent node and one of its children.
class ProfileIterator {
public:
    explicit ProfileIterator(ProfileNode* start);

    void first();
    void next();
    bool isDone() const;
    bool isRoot() const { return currentParent->getParent() == nullptr; }

    // Makes child number index (0-based) the new parent; out of range stays put.
    void enterChild(int index);
    // Moves up one level; at the root stays put.
    void enterParent();

    const char* getCurrentName() const;
    int getCurrentTotalCalls() const;
    double getCurrentTotalTime() const;

    const char* getCurrentParentName() const { return currentParent->getName(); }
    int getCurrentParentTotalCalls() const { return currentParent->getTotalCalls(); }
    double getCurrentParentTotalTime() const { return currentParent->getTotalTime(); }

private:
    ProfileNode* currentParent;
    ProfileNode* currentChild;
};

class ProfileManager {
public:
    // Routes Bullet's profile zones into the tree (idempotent).
    static void install();
    // Restores the hooks that were in place before install().
    static void uninstall();

    static void startProfile(const char* name);
    static void stopProfile();

    // Zeroes every node, the frame counter and the time since reset.
    static void reset();
    static void incrementFrameCounter();
    static int getFrameCountSinceReset();
    static double getTimeSinceReset();

    static ProfileNode* getRoot();
    // A new cursor on the root; the caller deletes it.
    static ProfileIterator* getIterator() { return new ProfileIterator(getRoot()); }

    // Zone whose completion at the root level counts as one frame. Bullet
    // opens no zone around a whole stepSimulation call, so a frame of the
    // tree is one fixed physics step (1/60 s in the scene), and "per frame"
    // figures are per physics step.
    static constexpr const char* frameZoneName = "internalSingleStepSimulation";
};
