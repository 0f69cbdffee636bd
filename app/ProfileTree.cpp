/*
 * Times Bullet's profile zones on one thread and gathers them into a tree of call counts and
 * milliseconds. Once installed, the enter and leave hooks move a current-node pointer down and up
 * the tree, and each node adds up the time between its outermost enter and leave. Iterators walk
 * the finished tree one level at a time for display. The tree, the pointer and the counters are
 * shared without a lock, so zones from other threads are dropped, and resetting or reading belongs
 * on the recorded thread.
 */
#include "app/ProfileTree.h"

#include <LinearMath/btQuickprof.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// A steady clock does not jump when the system time is set; its epoch is arbitrary, so only
// differences have meaning.
double nowMilliseconds() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Never destroyed: Bullet may still report zones while other static objects
// are torn down at exit.
ProfileNode& root = *new ProfileNode("Root", nullptr);
ProfileNode* currentNode = &root;
int frameCounter = 0;
// Set at start-up so that the time since reset is meaningful before the first reset.
double resetTime = nowMilliseconds();
bool installed = false;
std::thread::id recordedThread;
btEnterProfileZoneFunc* previousEnter = nullptr;
btLeaveProfileZoneFunc* previousLeave = nullptr;

bool onRecordedThread() { return std::this_thread::get_id() == recordedThread; }

void enterZone(const char* name) {
    if (onRecordedThread()) ProfileManager::startProfile(name);
}

void leaveZone() {
    if (onRecordedThread()) ProfileManager::stopProfile();
}

}  // namespace

ProfileNode::ProfileNode(const char* nodeName, ProfileNode* parentNode)
    : name(nodeName ? nodeName : "?"), parent(parentNode) {}

ProfileNode::~ProfileNode() {
    // Siblings are deleted iteratively so a long child list cannot exhaust the stack.
    ProfileNode* node = child;
    while (node) {
        ProfileNode* nextSibling = node->sibling;
        // The link is cut after the next sibling has been saved, so each delete deals with one
        // child and its subtree.
        node->sibling = nullptr;
        delete node;
        node = nextSibling;
    }
}

// Finds or creates the child for a zone, so the same zone under two parents has two nodes. A null
// name is filed under "?".
ProfileNode* ProfileNode::getSubNode(const char* zoneName) {
    const char* key = zoneName ? zoneName : "?";
    ProfileNode* last = nullptr;
    for (ProfileNode* node = child; node; node = node->sibling) {
        if (node->name == key) return node;
        last = node;
    }
    // Appended last so that the numbering shown to the user stays stable.
    ProfileNode* node = new ProfileNode(key, this);
    if (last)
        last->sibling = node;
    else
        child = node;
    return node;
}

// Clears the figures but keeps the nodes, so the current node and any iterator stay valid.
void ProfileNode::reset(double nowMs) {
    totalCalls = 0;
    totalTime = 0.0;
    // A zone open across the reset counts only its time after it.
    if (recursionCounter > 0) startTime = nowMs;
    for (ProfileNode* node = child; node; node = node->sibling) node->reset(nowMs);
}

void ProfileNode::call(double nowMs) {
    ++totalCalls;
    // Only the outermost entry starts the clock, so recursion is not timed twice.
    if (recursionCounter++ == 0) startTime = nowMs;
}

// True tells the caller to step up to the parent. Entered at 10 and again at 12, then left at 15
// and 20, a node returns false, then true, with 2 calls and 10 ms.
bool ProfileNode::leave(double nowMs) {
    if (recursionCounter <= 0) return true;
    if (--recursionCounter == 0) totalTime += nowMs - startTime;
    return recursionCounter == 0;
}

// The start node must not be null, as its child is read at once.
ProfileIterator::ProfileIterator(ProfileNode* start) : currentParent(start), currentChild(start->getChild()) {}

void ProfileIterator::first() { currentChild = currentParent->getChild(); }

void ProfileIterator::next() {
    if (currentChild) currentChild = currentChild->getSibling();
}

bool ProfileIterator::isDone() const { return currentChild == nullptr; }

// Index 0 is the first child. A negative or too large index stays at this level and rewinds to its
// first child.
void ProfileIterator::enterChild(int index) {
    ProfileNode* node = currentParent->getChild();
    while (node && index > 0) {
        --index;
        node = node->getSibling();
    }
    if (node && index == 0) {
        currentParent = node;
        currentChild = node->getChild();
    } else {
        currentChild = currentParent->getChild();
    }
}

void ProfileIterator::enterParent() {
    // The root has no parent, so going up from it only rewinds.
    if (currentParent->getParent()) currentParent = currentParent->getParent();
    currentChild = currentParent->getChild();
}

const char* ProfileIterator::getCurrentName() const { return currentChild ? currentChild->getName() : ""; }

int ProfileIterator::getCurrentTotalCalls() const { return currentChild ? currentChild->getTotalCalls() : 0; }

double ProfileIterator::getCurrentTotalTime() const { return currentChild ? currentChild->getTotalTime() : 0.0; }

void ProfileManager::install() {
    // Set on every call, so a repeated install moves the recording to the calling thread. The
    // hooks are saved only the first time, or enterZone would be stored as its own predecessor.
    recordedThread = std::this_thread::get_id();
    if (installed) return;
    installed = true;
    previousEnter = btGetCurrentEnterProfileZoneFunc();
    previousLeave = btGetCurrentLeaveProfileZoneFunc();
    btSetCustomEnterProfileZoneFunc(enterZone);
    btSetCustomLeaveProfileZoneFunc(leaveZone);
}

void ProfileManager::uninstall() {
    if (!installed) return;
    installed = false;
    btSetCustomEnterProfileZoneFunc(previousEnter);
    btSetCustomLeaveProfileZoneFunc(previousLeave);
    // A zone left open would otherwise be closed by a later, unrelated leave.
    currentNode = &root;
}

void ProfileManager::startProfile(const char* name) {
    // Bullet enters a recursive zone under its own name; count it on the same node.
    if (name == nullptr || std::strcmp(name, currentNode->getName()) != 0 || currentNode == &root) {
        currentNode = currentNode->getSubNode(name);
    }
    currentNode->call(nowMilliseconds());
}

void ProfileManager::stopProfile() {
    if (currentNode == &root) return;  // unbalanced leave: ignore
    if (currentNode->leave(nowMilliseconds())) {
        ProfileNode* finished = currentNode;
        currentNode = currentNode->getParent();
        // A frame counts when its zone closes directly under the root; the same zone nested deeper
        // does not.
        if (currentNode == &root && std::strcmp(finished->getName(), frameZoneName) == 0) incrementFrameCounter();
    }
}

void ProfileManager::reset() {
    resetTime = nowMilliseconds();
    // Open zones restart at the same instant as resetTime, so their times fit within the time
    // since reset.
    root.reset(resetTime);
    frameCounter = 0;
}

void ProfileManager::incrementFrameCounter() { ++frameCounter; }

int ProfileManager::getFrameCountSinceReset() { return frameCounter; }

double ProfileManager::getTimeSinceReset() { return nowMilliseconds() - resetTime; }

ProfileNode* ProfileManager::getRoot() { return &root; }
