// The demo's own benchmark: builds the real scene from the shipped Media in a
// real GL context and measures start-up, physics, drawing, the ray-cast
// screenshot, memory and how they scale, every comparison side by side in
// the same run. Prints a table while it runs, its sections numbered in the
// order they come, and writes one JSON object per figure to the file --json
// names. Run it through tools/run-bench.sh (optimised build, X display).
//
// The main thread is held to one core after the GL context exists, so the
// physics figures are single-core ones; Mesa's rasteriser threads, made
// with the context, keep every core, and so does a ray-cast capture that
// spreads its rows over the cores, for as long as it runs.
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <GL/freeglut.h>
#include <X11/Xlib.h>
#include <btBulletDynamicsCommon.h>
#include <fcntl.h>
#include <sched.h>
#include <stb_image_write.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "BaselineWorld.h"
#include "BenchReport.h"
#include "BenchWindow.h"
#include "DecompositionScaling.h"
#include "FirstFrameProbe.h"
#include "ProcessMemory.h"
#include "ShadowCost.h"
#include "StartupCache.h"
#include "StartupProbe.h"
#include "VolumeClasses.h"
#include "app/GLDebugDrawer.h"
#include "app/RaycastShapes.h"
#include "app/WindowLoop.h"
#include "render/GL_MyShapeDrawer.h"
#include "scene/Hinge2VehicleDemo.h"

namespace {

using Clock = std::chrono::steady_clock;

// About 16.67 ms. stepOnce passes it both as the elapsed time and as the step length, so one call
// asks for one substep and leaves no remainder to build up.
const btScalar fixedSubstep = btScalar(1) / 60;

// The clock is a steady one, so a change of the system time during a measurement cannot distort
// the result.
double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// The defaults describe the full run. parseOptions overwrites them once in main, and Bench keeps
// its own copy.
struct Options {
    bool quick = false;
    // The first-frame section runs only if this is true and the section list allows it too, so
    // --no-first-frame wins over --only first-frame.
    bool firstFrame = true;
    int firstFrameRuns = 3;
    int memorySubsteps = 10000;
    std::string only;  // comma-separated sections; empty = all
    std::string jsonPath;
    std::string sceneLog = "/dev/null";
    std::string imageDir;
};

void usage() {
    std::fprintf(
        stderr,
        "usage: quorvel-bench [--quick] [--no-first-frame] [--first-frame-runs N] [--substeps N] [--only LIST]\n"
        "                     [--json FILE] [--scene-log FILE] [--images DIR]\n"
        "  --quick            few repetitions (a smoke run; figures are rough)\n"
        "  --no-first-frame   do not start the real executable\n"
        "  --substeps N       length of the physics and memory run (default 10000)\n"
        "  --only LIST        comma-separated sections among first-frame, draw, raycast, physics\n"
        "                     (physics and memory with the baseline), scaling, decomposition,\n"
        "                     shadows (of draw: what shadows cost and the volumes pass)\n"
        "  --json FILE        write the figures to FILE, one JSON object per line\n"
        "  --scene-log FILE   where the scene's own messages go (default /dev/null)\n"
        "  --images DIR       save the first frame, a drawn frame and the ray-cast image as PNG\n");
}

// Commas around both the list and the name make the search match whole names: draw is found in
// ",draw,scaling," but would not be found in ",drawing,". Blanks are not removed, so "draw,
// raycast" selects draw alone. An unknown name selects nothing and gives no message.
bool wanted(const Options& options, const char* section) {
    if (options.only.empty()) return true;
    const std::string list = "," + options.only + ",";
    return list.find("," + std::string(section) + ",") != std::string::npos;
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the following argument as the option's value and moves i past it. At the end of
        // the arguments it returns false, the condition that called it fails, and the chain falls
        // through to the usage text.
        auto next = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        // atoi gives 0 for text that is not a number, and the lower limits then apply: "--substeps
        // abc" runs 1000 substeps and "--first-frame-runs abc" runs once.
        std::string number;
        if (arg == "--quick")
            options.quick = true;
        else if (arg == "--no-first-frame")
            options.firstFrame = false;
        else if (arg == "--first-frame-runs" && next(number))
            options.firstFrameRuns = std::max(1, std::atoi(number.c_str()));
        else if (arg == "--substeps" && next(number))
            options.memorySubsteps = std::max(1000, std::atoi(number.c_str()));
        else if (arg == "--only" && next(options.only)) {
        } else if (arg == "--json" && next(options.jsonPath)) {
        } else if (arg == "--scene-log" && next(options.sceneLog)) {
        } else if (arg == "--images" && next(options.imageDir)) {
        } else {
            // Reached by an unknown option and by a known one whose value is missing. main then
            // ends with status 2 before anything has been opened or redirected.
            usage();
            return false;
        }
    }
    return true;
}

// Lists the cores in ascending order, so front and back are the lowest and highest allowed. An
// empty list means that the system call failed, and main gives up on it.
std::vector<int> allowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    return cpus;
}

// Affinity of the calling thread only.
void pinThisThread(int cpu) {
    // Threads created later by this thread inherit the mask, while those that already exist keep
    // theirs. This is why the moment of the call matters in startScene and why the ray-cast has to
    // widen the mask for its workers.
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
}

// "car/car.obj" gives "car.obj". A path without a slash comes back whole, and one that ends in a
// slash gives an empty string.
std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

double kb2mb(long kb) { return double(kb) / 1024.0; }

// Returns an empty string when the file cannot be read, so the lines that print it still work. The
// newline is stripped because callers put the text inside their own lines.
std::string loadAverage() {
    char text[128] = "";
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (!std::fgets(text, sizeof text, f)) text[0] = 0;
        std::fclose(f);
    }
    std::string s = text;
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// One fixed substep, as the scene's stepAndDraw makes them (the tick callback
// drives the active vehicle). Returns the substeps Bullet made (0 or 1).
int stepOnce(btDynamicsWorld* world) { return world->stepSimulation(fixedSubstep, 1, fixedSubstep); }

// A snapshot taken between substeps. activeBodies leaves out static, kinematic and sleeping
// bodies, and constraints counts the enabled ones, so together they are the units that the cost
// per unit divides by.
struct WorldCounts {
    int activeBodies = 0;
    int constraints = 0;
    int contacts = 0;
    int objects = 0;
};

WorldCounts countWorld(btDynamicsWorld* world) {
    WorldCounts counts;
    counts.objects = world->getNumCollisionObjects();
    for (int i = 0; i < world->getNumCollisionObjects(); ++i) {
        const btCollisionObject* object = world->getCollisionObjectArray()[i];
        if (!object->isStaticOrKinematicObject() && object->isActive()) ++counts.activeBodies;
    }
    for (int i = 0; i < world->getNumConstraints(); ++i)
        if (world->getConstraint(i)->isEnabled()) ++counts.constraints;
    // A manifold holds the contact points of one pair of objects and may be empty, so the points
    // are added up and not the manifolds.
    btDispatcher* dispatcher = world->getDispatcher();
    for (int i = 0; i < dispatcher->getNumManifolds(); ++i)
        counts.contacts += dispatcher->getManifoldByIndexInternal(i)->getNumContacts();
    return counts;
}

// The three means hold running sums while timeSubsteps works and become means at its end, so they
// must not be read from inside a checkpoint.
struct PhysicsRun {
    Samples substepMs;
    Samples perUnitUs;  // substeps that were counted: time over active bodies plus constraints
    double activeBodies = 0, constraints = 0, contacts = 0;
    int skippedCalls = 0;  // calls in which Bullet made no substep (not timed)
};

// Room for `substeps` timed substeps, counted every `countEvery`.
PhysicsRun prepareRun(int substeps, int countEvery) {
    PhysicsRun run;
    run.substepMs.reserve(size_t(substeps));
    // Counting happens at i = 0, countEvery, 2 * countEvery and so on. 1005 substeps counted every
    // 10 need 101 places, and 1005 / 10 + 1 is 101, so the array does not grow during the run.
    run.perUnitUs.reserve(size_t(substeps / countEvery + 1));
    return run;
}

// Times `substeps` substeps into a prepared run (reserved beforehand, so
// that the memory figures taken around this call see the scene alone); the
// world is counted every `countEvery` substeps, outside the timed calls.
// checkpoint runs every 1000 substeps.
template <typename Checkpoint>
void timeSubsteps(btDynamicsWorld* world, PhysicsRun& run, int substeps, int countEvery, Checkpoint checkpoint) {
    int counted = 0;
    for (int i = 0; i < substeps; ++i) {
        const Clock::time_point t0 = Clock::now();
        const int made = stepOnce(world);
        const double ms = msSince(t0);
        // A call without a substep does almost no work, and its tiny time would pull the median
        // down, so such calls are only counted.
        if (made == 1)
            run.substepMs.add(ms);
        else
            ++run.skippedCalls;
        // The count describes the world just after the timed step. 2 ms over 100 active bodies and
        // 300 constraints give 1000 * 2 / 400 = 5 us per unit. With nothing active and no
        // constraint there is no unit to divide by and no sample is added, but the zeros still
        // enter the means.
        if (i % countEvery == 0) {
            const WorldCounts counts = countWorld(world);
            if (made == 1 && counts.activeBodies + counts.constraints > 0)
                run.perUnitUs.add(1000 * ms / (counts.activeBodies + counts.constraints));
            run.activeBodies += counts.activeBodies;
            run.constraints += counts.constraints;
            run.contacts += counts.contacts;
            ++counted;
        }
        // The checkpoint receives the number of substeps done: 1000, 2000 and so on. A run of 2500
        // gets two calls, and its last 500 substeps get none.
        if ((i + 1) % 1000 == 0) checkpoint(i + 1);
    }
    // Turns the sums into means. With zero substeps nothing was counted, and the fields keep their
    // zeros.
    if (counted > 0) {
        run.activeBodies /= counted;
        run.constraints /= counted;
        run.contacts /= counted;
    }
}

// The short form for runs whose memory does not matter: the world is counted every tenth substep,
// and the checkpoints do nothing.
PhysicsRun timeSubsteps(btDynamicsWorld* world, int substeps) {
    PhysicsRun run = prepareRun(substeps, 10);
    timeSubsteps(world, run, substeps, 10, [](int) {});
    return run;
}

void settle(btDynamicsWorld* world, int substeps) {
    for (int i = 0; i < substeps; ++i) stepOnce(world);
}

// User and system CPU time of the whole process (every thread, Mesa's
// rasteriser threads included) since it started.
double processCpuMs() {
    // User and system time are added, seconds first and microseconds after: 1 s and 500000 us make
    // 1500 ms. Only the difference of two readings says anything about a piece of work.
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// The frame as stepAndDraw draws it, without the physics step and the debug
// drawing: clear, drawFrame, flush, swap; glFinish so the frame is complete
// when the clock stops.
double timeFrame(Hinge2VehicleDemo& app) {
    const Clock::time_point t0 = Clock::now();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    app.drawFrame();
    glFlush();
    app.presentFrame();
    glFinish();
    return msSince(t0);
}

// With frames = 0 this just draws the warm-up frames and returns no samples. Callers use that to
// let the window and the view catch up after a change of size or mode.
Samples timeFrames(Hinge2VehicleDemo& app, int warmup, int frames) {
    for (int i = 0; i < warmup; ++i) timeFrame(app);
    Samples samples;
    for (int i = 0; i < frames; ++i) samples.add(timeFrame(app));
    return samples;
}

// FNV-1a: a fingerprint to tell whether a change altered an image.
unsigned long long fingerprint(const unsigned char* data, size_t size) {
    // Each byte is mixed in before the multiplication, so the order of the bytes counts as well as
    // their values. The product wraps modulo 2 to the 64th, which is defined for unsigned numbers.
    // Empty data returns the starting value.
    unsigned long long hash = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
    return hash;
}

// Draws one more frame and reads it back as drawn (the back buffer before
// the swap), bottom row first.
std::vector<unsigned char> drawAndReadFrame(Hinge2VehicleDemo& app) {
    const int width = app.windowWidth, height = app.windowHeight;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    app.drawFrame();
    glFinish();
    std::vector<unsigned char> rgb(size_t(width) * height * 3);
    // Rows are packed without padding to match the buffer's size. With GL's default alignment of
    // 4, a width of 641 would take 1924 bytes a row instead of 1923 and write past the end of rgb.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The pixels must be fetched before presentFrame, since a swap leaves the contents of the back
    // buffer undefined.
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    app.presentFrame();
    return rgb;
}

// GL delivers the bottom row first and PNG wants the top row first, so the writer flips the rows.
// The flip is a global switch of the library and is turned off again for other writers. The rows
// must be packed tightly, as the stride is width * channels.
void savePng(const std::string& path, const std::vector<unsigned char>& bottomUp, int width, int height, int channels) {
    stbi_flip_vertically_on_write(1);
    stbi_write_png(path.c_str(), width, height, channels, bottomUp.data(), width * channels);
    stbi_flip_vertically_on_write(0);
}

// freeglut requires a display callback before it handles a window's events. The benchmark draws
// its frames by direct calls, so this one stays empty.
void noDisplay() {}

// Carries what one section leaves for another. startScene makes app, which the sections after it
// use. firstFrame leaves demoSetupShare for startupBreakdown, and physicsAndMemory leaves sceneRun
// for baseline. The report is held by reference and must outlive this object.
struct Bench {
    Options options;
    BenchReport& report;
    Hinge2VehicleDemo* app = nullptr;
    // The world keeps a pointer to this drawer once startScene has set it, so the Bench object has
    // to stay in place for as long as the world is stepped or drawn.
    GLDebugDrawer debugDrawer;
    int benchCpu = 0;
    std::vector<int> processCpus;  // allowed at start, before the bench thread is pinned
    double setupMs = 0;
    // Stays -1 when the first-frame section was skipped or gave no usable run; the start-up
    // breakdown then leaves its remark about the demo out.
    double demoSetupShare = -1;  // of the demo's start to its first scene frame
    ProcessMemory afterStartup;

    Bench(const Options& options, BenchReport& report) : options(options), report(report) {}

    int reps(int full, int quick) const { return options.quick ? quick : full; }

    void firstFrame(const std::vector<int>& cpus);
    bool startScene();
    void startupBreakdown();
    void settleScene();
    void physicsAndMemory();
    void baseline(const PhysicsRun& scene);
    void drawing();
    void shadows();
    void shadowBreakdown(int frames);
    void raycast();
    double timeCaptureOnEveryCore();
    void scalingBoxes();
    void decompositionScaling();

    PhysicsRun sceneRun;
};

// Starts the real executable several times, collects the milestones of the runs that succeed and
// reports their medians. It belongs before startScene, whose breakdown quotes the share worked out
// here.
void Bench::firstFrame(const std::vector<int>& cpus) {
    report.section("Process start to first frame (the real quorvel-demo)");
    // Takes the first two allowed cores, or the single one there is. With cores 3, 4 and 5
    // allowed, the demo runs on "3,4".
    std::vector<int> demoCpus(cpus.begin(), cpus.begin() + std::min<size_t>(2, cpus.size()));
    std::string cpuText;
    for (int cpu : demoCpus) cpuText += (cpuText.empty() ? "" : ",") + std::to_string(cpu);
    report.text("Started with fork/exec, affinity " + cpuText + " (as taskset -c " + cpuText +
                "); the window is found by its title and read back every ~2 ms;");
    report.text("first frame = the first read-back with the clear colour (sky) on >= 1% of the window; first scene");
    report.text("frame = the first with sky on >= 1% and other non-black pixels on >= 20% (the ground, the car).");
    report.text("setupPhysics end = the help text arriving on the demo's standard output.");
    Samples window, setupDone, clear, first, peak;
    for (int run = 0; run < options.firstFrameRuns; ++run) {
        // The first run alone saves a picture, and only when a directory was given; an empty path
        // asks for none.
        const std::string png = options.imageDir.empty() || run > 0 ? "" : options.imageDir + "/first_frame.png";
        const FirstFrameRun result = measureFirstFrame(QUORVEL_DEMO_EXE, QUORVEL_SOURCE_DIR, demoCpus, 60, png);
        // A failed run is reported and left out of every sample set, and the remaining runs still
        // go ahead.
        if (!result.ok) {
            report.text("run " + std::to_string(run + 1) + " failed: " + result.error);
            continue;
        }
        report.text(
            format("run %d: window %.0f ms, setupPhysics done %.0f ms, first frame %.0f ms, first scene frame "
                   "%.0f ms (sky %.0f%%, scene %.0f%%; %d read-backs of %.1f ms)",
                   run + 1, result.windowMs, result.setupDoneMs, result.clearFrameMs, result.firstFrameMs,
                   100 * result.skyShare, 100 * result.sceneShare, result.polls, result.meanPollMs));
        window.add(result.windowMs);
        // A negative time marks a milestone that was not seen. Such values are kept out of the
        // medians, so the sample sets may differ in size.
        if (result.clearFrameMs >= 0) clear.add(result.clearFrameMs);
        if (result.setupDoneMs >= 0) setupDone.add(result.setupDoneMs);
        first.add(result.firstFrameMs);
        if (result.peakResidentKb >= 0) peak.add(kb2mb(result.peakResidentKb));
    }
    // Without one successful run there are no medians to form, and the share for the breakdown
    // stays unknown.
    if (first.empty()) return;
    report.timing("demo: process start to window", window, "ms");
    if (!setupDone.empty()) report.timing("demo: process start to end of setupPhysics", setupDone, "ms");
    if (!clear.empty()) report.timing("demo: process start to first frame (sky only)", clear, "ms");
    report.timing("demo: process start to first scene frame", first, "ms", "2 cores", Budget::atMost(10000));
    if (!peak.empty())
        report.timing("demo: peak resident memory at first frame", peak, "MB", "VmHWM", Budget::atMost(400));
    // The three shares divide the same total. Medians of 200 ms to the window, 1700 ms to the end
    // of setup and 2000 ms to the scene frame give 10 %, 75 % and 15 %. They are medians of
    // separate sets, so they need not describe any single run.
    if (!setupDone.empty()) {
        const double total = first.median(), toWindow = window.median(), setup = setupDone.median() - toWindow;
        demoSetupShare = setup / total;
        report.text(
            format("shares of the start (medians): to the window %.0f%%, setupPhysics %.0f%%, first frames "
                   "%.0f%%",
                   100 * toWindow / total, 100 * demoSetupShare, 100 * (total - setupDone.median()) / total));
    }
}

// Opens the window, builds the scene in it under the start-up probe, draws one frame and reports.
// It returns false if there is no window or no world, and main then stops, because the later
// sections use app->world without checking it.
bool Bench::startScene() {
    // GLUT gets a made-up command line, so it does not see the benchmark's own options. The name
    // is an array and not a literal because glutInit takes writable arguments.
    int argc = 1;
    char name[] = "quorvel-bench";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH | GLUT_STENCIL);
    glutInitWindowPosition(0, 0);
    glutInitWindowSize(640, 480);
    if (glutCreateWindow("Quorvel Vehicle Demo. (benchmark)") <= 0) return false;
    // By default freeglut ends the process when the window is closed; with this setting the main
    // loop returns instead.
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
    glutDisplayFunc(noDisplay);
    // Runs a few rounds of the event loop so that the window's first events are handled before
    // anything is drawn or timed.
    for (int i = 0; i < 5; ++i) glutMainLoopEvent();
    pinThisThread(benchCpu);

    report.section("Start-up inside this process (one core)");
    report.text(format("GL renderer: %s; bench thread on cpu %d",
                       reinterpret_cast<const char*>(glGetString(GL_RENDERER)), benchCpu));
    app = new Hinge2VehicleDemo();
    currentApplication = app;
    // As runWindowLoop does: the application's graphics, then its physics.
    startupProbe::start();
    const Clock::time_point t0 = Clock::now();
    app->initGraphics();
    app->setupPhysics();
    // The probe counts vertices, triangles and hulls between the steps it records. That time falls
    // inside the measured span but is not the scene's, so it is taken off.
    setupMs = msSince(t0) - startupProbe::overheadMs();
    startupProbe::stop();
    if (app->world) app->world->setDebugDrawer(&debugDrawer);
    app->onResize(640, 480);
    const Clock::time_point f0 = Clock::now();
    app->stepAndDraw();
    glFinish();
    const double firstFrameMs = msSince(f0);
    // The peak never falls during a process's life, so it is read here, before later sections can
    // raise it. physicsAndMemory shows this same reading again.
    afterStartup = readProcessMemory();
    if (!app->world) {
        report.text("the scene made no world");
        return false;
    }
    startupBreakdown();
    report.value("first stepAndDraw (one frame)", firstFrameMs, "ms");
    report.value("peak resident memory after start-up (this process)", kb2mb(afterStartup.peakResidentKb), "MB",
                 "VmHWM, GL driver included", Budget::atMost(400));
    const WorldCounts counts = countWorld(app->world);
    report.text(format("scene: %d collision objects, %d constraints, %d vehicles", counts.objects,
                       app->world->getNumConstraints(), app->allVehicles.size()));
    return true;
}

// Turns the recorded events into lists of single steps and into shares of the whole set-up. It
// relies on setupMs, so it runs after the timed set-up is over.
void Bench::startupBreakdown() {
    const std::vector<StartupEvent>& events = startupProbe::events();
    double loads = 0, decompositions = 0, textures = 0, footprints = 0;
    // Points into the probe's own list, which must not change while this function runs. On a tie
    // the earlier event is kept.
    const StartupEvent* largest = nullptr;
    for (const StartupEvent& e : events) {
        // The time of a nested call is already inside that of the call around it. A model load of
        // 100 ms that reads a texture for 30 ms adds 100 to loads and nothing to textures; adding
        // both would count 30 ms twice.
        if (e.depth != 0) continue;
        switch (e.kind) {
            case StartupEvent::ModelLoad:
                loads += e.ms;
                break;
            case StartupEvent::Decomposition:
                decompositions += e.ms;
                break;
            case StartupEvent::Texture:
                textures += e.ms;
                break;
            case StartupEvent::Footprint:
                footprints += e.ms;
                break;
        }
        if (!largest || e.ms > largest->ms) largest = &e;
    }
    for (const StartupEvent& e : events) {
        // loadFromFile hands .obj files on to loadObj: list the outer call.
        if (e.kind != StartupEvent::ModelLoad || e.depth != 0) continue;
        report.value("load " + baseName(e.what), e.ms, "ms",
                     e.ok ? format("%ld vertices, %ld triangles", e.points, e.triangles) : std::string("FAILED"));
    }
    // Numbers the decompositions in the order they ran and, once the loop is over, serves as their
    // count in the shares below.
    int index = 0;
    for (const StartupEvent& e : events) {
        if (e.kind != StartupEvent::Decomposition) continue;
        report.value(format("decomposition %d: %s", ++index, baseName(e.what).c_str()), e.ms, "ms",
                     format("HACD input %ld points, %ld triangles -> %d hulls (%ld hull vertices)", e.points,
                            e.triangles, e.hulls, e.hullVertices));
    }
    int footprintCount = 0;
    for (const StartupEvent& e : events)
        if (e.kind == StartupEvent::Footprint) ++footprintCount;
    // The part of the set-up that no recorded outer call accounts for. It is a remainder, so any
    // error in the four sums ends up here.
    const double other = setupMs - loads - decompositions - textures - footprints;
    report.value("setupPhysics (whole)", setupMs, "ms");
    // A negative count leaves the number of calls out of the note, and a set-up time of zero gives
    // 0 % instead of a division by zero.
    auto share = [&](const char* label, double ms, int count) {
        report.value(format("  share: %s", label), ms, "ms",
                     format("%.1f%% of setupPhysics%s", setupMs > 0 ? 100 * ms / setupMs : 0,
                            count >= 0 ? format(", %d calls", count).c_str() : ""));
    };
    share("model loads (textures in them included)", loads, -1);
    share("convex decompositions", decompositions, index);
    share("ground texture and other direct texture loads", textures, -1);
    share("footprints (display lists)", footprints, footprintCount);
    share("everything else (bodies, joints, railway, ...)", other, -1);
    // The values and the names below must keep the same order, because the position of the
    // greatest value picks the name.
    const double shares[] = {loads, decompositions, textures, footprints, other};
    const char* const names[] = {"model loads", "convex decompositions", "texture loads", "footprints",
                                 "everything else"};
    const int largestShare = int(std::max_element(shares, shares + 5) - shares);
    report.text(format("largest share: %s, %.0f%% of setupPhysics", names[largestShare],
                       setupMs > 0 ? 100 * shares[largestShare] / setupMs : 0) +
                (demoSetupShare >= 0 ? format(" (setupPhysics is %.0f%% of the demo's start to its first scene frame)",
                                              100 * demoSetupShare)
                                     : std::string()));
    // Stays null when nothing was recorded at depth 0, and the line is then left out.
    if (largest)
        report.text(format("largest single step: %s of %s, %.0f ms (%.1f%% of setupPhysics)",
                           largest->kind == StartupEvent::Decomposition ? "decomposition"
                           : largest->kind == StartupEvent::ModelLoad   ? "load"
                           : largest->kind == StartupEvent::Texture     ? "texture"
                                                                        : "footprint",
                           baseName(largest->what).c_str(), largest->ms, 100 * largest->ms / setupMs));
}

void Bench::settleScene() {
    settle(app->world, 300);
    report.text("the scene then runs 300 substeps (5 s) to settle, trains running, no key held");
}

void Bench::physicsAndMemory() {
    report.section("Physics: one fixed 1/60 s substep of the full scene (one core)");
    const int substeps = reps(options.memorySubsteps, 1000);
    std::vector<ProcessMemory> checkpoints;
    // Room for every checkpoint is taken before the first memory reading; otherwise a growing
    // array would show up as growth of the scene's heap. For 10000 substeps that is 11 places for
    // 10 checkpoints.
    checkpoints.reserve(size_t(substeps / 1000 + 1));
    // The world is counted after every substep here, so the cost per unit has a value for nearly
    // every timed one. The counting itself stays outside the clock.
    sceneRun = prepareRun(substeps, 1);
    // Must follow the two reservations above. Anything allocated between this reading and the one
    // after the run counts as heap growth.
    const ProcessMemory before = readProcessMemory();
    timeSubsteps(app->world, sceneRun, substeps, 1, [&](int) { checkpoints.push_back(readProcessMemory()); });
    const ProcessMemory after = readProcessMemory();
    report.timing("scene substep", sceneRun.substepMs, "ms", "", Budget::atMost(3));
    report.value("scene: active bodies (mean)", sceneRun.activeBodies, "");
    report.value("scene: enabled constraints (mean)", sceneRun.constraints, "");
    report.value("scene: contact points (mean)", sceneRun.contacts, "");
    if (sceneRun.skippedCalls) report.value("scene: calls without a substep (not timed)", sceneRun.skippedCalls, "");

    report.section(format("Memory over the same %d substeps (nothing added)", substeps));
    report.text("heap in use = malloc'd bytes not freed (mallinfo2); the measurement's own arrays are made beforehand");
    report.value("heap in use before", double(before.heapInUseBytes) / 1024, "KB");
    report.value("heap in use after", double(after.heapInUseBytes) / 1024, "KB");
    // Contact manifolds and pair-cache entries come and go with the trains:
    // tens of KB either way are noise, a leak grows with every checkpoint.
    report.value("heap growth", double(after.heapInUseBytes - before.heapInUseBytes) / 1024, "KB",
                 "contacts come and go: +-64 KB is noise", Budget::atMost(64));
    if (!checkpoints.empty()) {
        // The range shows movement that the difference between start and end hides: readings of
        // 900, 960 and 900 KB have no growth but a range of 60.
        long low = checkpoints[0].heapInUseBytes, high = low;
        for (const ProcessMemory& m : checkpoints) {
            low = std::min(low, m.heapInUseBytes);
            high = std::max(high, m.heapInUseBytes);
        }
        report.value("heap in use: range over the checkpoints", double(high - low) / 1024, "KB");
        std::string trend;
        // Rounds up so that at most 20 figures are printed. 10 checkpoints give 29 / 20 = 1 and
        // all are shown; 50 give 69 / 20 = 3 and 17 are shown.
        const size_t stride = (checkpoints.size() + 19) / 20;
        for (size_t i = 0; i < checkpoints.size(); i += stride)
            trend += format(" %.0f", double(checkpoints[i].heapInUseBytes) / 1024);
        report.text(format("heap in use every %zu substeps (KB):", stride * 1000) + trend);
    }
    report.value("resident before", kb2mb(before.residentKb), "MB");
    report.value("resident after", kb2mb(after.residentKb), "MB");
    report.value("peak resident after start-up", kb2mb(afterStartup.peakResidentKb), "MB");
    report.value("peak resident before the substeps", kb2mb(before.peakResidentKb), "MB",
                 "after drawing and ray-casts");
    report.value(format("peak resident after %d substeps", substeps), kb2mb(after.peakResidentKb), "MB");
    // Peaks do not fall, so this difference is zero unless the substeps needed more memory than
    // everything before them, drawing and ray-casts included.
    report.value("peak resident growth", kb2mb(after.peakResidentKb - before.peakResidentKb), "MB", "",
                 Budget::atMost(0.25));
}

// Sets the scene's cost per unit against that of a plain world, which makes worlds of different
// size comparable. The run passed in must already be filled, since its median is used as it
// stands.
void Bench::baseline(const PhysicsRun& scene) {
    report.section("Baseline: plain Bullet world of 3000 boxes dropped onto a ground box (one core)");
    const BaselineResult base = runBaselineWorld(3000, 120, reps(600, 200));
    report.text("20 x 15 x 10 unit boxes, 1 kg, kept awake; substeps 120.. after the drop, stepped as the scene");
    report.timing("baseline substep", base.substepMs, "ms");
    report.value("baseline: active boxes (mean)", base.meanActiveBoxes, "");
    report.value("baseline: contact points (mean)", base.meanContacts, "");
    report.text("cost per unit = each substep's time over that substep's active bodies (+ enabled constraints)");
    report.timing("scene cost per active body or constraint", scene.perUnitUs, "us");
    report.timing("baseline cost per active box", base.perActiveBoxUs, "us");
    // Both medians are in microseconds per unit: 4 for the scene and 2.5 for the boxes give 1.6,
    // which is within the budget of 2.
    report.value("ratio scene / baseline per unit (medians)", scene.perUnitUs.median() / base.perActiveBoxUs.median(),
                 "x", "", Budget::atMost(2));
}

void Bench::drawing() {
    report.section("Drawing: glClear + drawFrame + swap (+ glFinish), no physics step");
    report.text(
        "mode = renderMode: 2 draws the models attached to the shapes (the demo's start), 1 the collision shapes");
    const int frames = reps(60, 10);
    struct Size {
        int w, h;
    };
    const Size sizes[] = {{640, 480}, {1280, 960}};
    const int modes[] = {2, 1};
    // Indexed by window size, render mode and shadows (0 off, 1 on). The ratios after the loops
    // are formed from it, so the positions must match sizes and modes.
    double median[2][2][2] = {};
    std::string fingerprints;
    for (int s = 0; s < 2; ++s) {
        // The window keeps this size for all four combinations below. Five unrecorded frames come
        // before each of them.
        resizeWindow(*app, sizes[s].w, sizes[s].h);
        for (int m = 0; m < 2; ++m)
            for (int shadows = 1; shadows >= 0; --shadows) {
                renderMode = modes[m];
                app->shadowsEnabled = shadows != 0;
                const Samples samples = timeFrames(*app, 5, frames);
                median[s][m][shadows] = samples.median();
                // The budget applies to one of the eight combinations: the small window with
                // models and shadows. The others are reported without a limit.
                const bool budgeted = s == 0 && modes[m] == 2 && shadows;
                report.timing(
                    format("frame %dx%d mode %d shadows %s", sizes[s].w, sizes[s].h, modes[m], shadows ? "on" : "off"),
                    samples, "ms", "", budgeted ? Budget::atMost(33) : Budget());
                // Read back after the timed frames, so the cost of the transfer is in none of the
                // samples.
                const std::vector<unsigned char> frame = drawAndReadFrame(*app);
                fingerprints += format(" %016llx", fingerprint(frame.data(), frame.size()));
                if (!options.imageDir.empty() && s == 0)
                    savePng(format("%s/frame_mode%d_shadows%d.png", options.imageDir.c_str(), modes[m], shadows), frame,
                            sizes[s].w, sizes[s].h, 3);
            }
    }
    report.text("frame fingerprints in table order:" + fingerprints);
    // A frame of 12 ms with shadows and 8 ms without gives 1.5, just within the limit of 1.6.
    for (int s = 0; s < 2; ++s)
        for (int m = 0; m < 2; ++m)
            report.value(format("ratio shadows on/off %dx%d mode %d", sizes[s].w, sizes[s].h, modes[m]),
                         median[s][m][1] / median[s][m][0], "x", "", Budget::atMost(1.6));
    // The large window has four times the pixels. A ratio near 4 means that the time goes into
    // filling, one near 1 that it goes into work independent of the size.
    for (int m = 0; m < 2; ++m)
        for (int shadows = 1; shadows >= 0; --shadows)
            report.value(format("ratio 1280x960 / 640x480 mode %d shadows %s", modes[m], shadows ? "on" : "off"),
                         median[1][m][shadows] / median[0][m][shadows], "x");
    // Returns to the state the following measurements name in their titles. The three frames are
    // drawn with the new size before anything is recorded.
    renderMode = 2;
    app->shadowsEnabled = true;
    resizeWindow(*app, 640, 480);
    timeFrames(*app, 3, 0);
    shadowBreakdown(frames);
    measureShadowCost(*app, report, ShadowCostOptions{frames, options.imageDir});
    measureVolumeClasses(*app, report, frames);
}

// The shadow figures of drawing alone.
void Bench::shadows() {
    // Sets mode, shadows and size itself, since drawing may not have run before it. main calls it
    // only when draw is not wanted, because drawing makes the same two measurements.
    const int frames = reps(60, 10);
    renderMode = 2;
    app->shadowsEnabled = true;
    resizeWindow(*app, 640, 480);
    timeFrames(*app, 3, 0);
    measureShadowCost(*app, report, ShadowCostOptions{frames, options.imageDir});
    measureVolumeClasses(*app, report, frames);
}

// Where the shadowed frame goes: the same frame with some objects marked as
// casting no shadow (collision flag 0x800, restored afterwards), and the
// CPU time of the whole process per frame (Mesa's rasteriser threads
// included), which does not depend on how busy the other cores are.
void Bench::shadowBreakdown(int frames) {
    report.section("The shadowed frame at 640x480, mode 2, taken apart");
    report.text("load average: " + loadAverage() +
                (std::getenv("LP_NUM_THREADS") ? format("; LP_NUM_THREADS=%s", std::getenv("LP_NUM_THREADS"))
                                               : std::string("; llvmpipe threads: one per cpu")));
    btCollisionObjectArray& objects = app->world->getCollisionObjectArray();
    // The ground is the largest static object; the other static objects are the rails.
    btCollisionObject* ground = nullptr;
    // Starts below any possible size, so the first static object with a broadphase box is always
    // taken. The squared diagonal is enough for comparing. If no object qualifies, ground stays
    // null and every static object counts as a rail.
    btScalar groundSize = -1;
    for (int i = 0; i < objects.size(); ++i) {
        if (!objects[i]->isStaticObject() || !objects[i]->getBroadphaseHandle()) continue;
        const btBroadphaseProxy* proxy = objects[i]->getBroadphaseHandle();
        const btScalar size = (proxy->m_aabbMax - proxy->m_aabbMin).length2();
        if (size > groundSize) {
            groundSize = size;
            ground = objects[i];
        }
    }
    timeFrame(*app);
    // The conditional in the loop chooses which counter is raised. The ground goes to the others
    // although it is static, and empty entries of the list are skipped.
    int visibleRails = 0, visibleOthers = 0;
    for (int i = 0; i < app->visibleObjects.size(); ++i) {
        const btCollisionObject* object = app->visibleObjects[i];
        if (!object) continue;
        (object->isStaticObject() && object != ground ? visibleRails : visibleOthers) += 1;
    }
    report.text(format("objects in view: %d rail pieces, %d others (the ground, vehicles, wheels, blocks)",
                       visibleRails, visibleOthers));
    std::vector<int> savedFlags(size_t(objects.size()));
    for (int i = 0; i < objects.size(); ++i) savedFlags[size_t(i)] = objects[i]->getCollisionFlags();
    // Which objects cast no shadow: bit 1 the rails, 2 the ground, 4 the rest.
    auto castNone = [&](int kinds) {
        for (int i = 0; i < objects.size(); ++i) {
            const int kind = objects[i] == ground ? 2 : objects[i]->isStaticObject() ? 1 : 4;
            if (kinds & kind)
                objects[i]->setCollisionFlags(savedFlags[size_t(i)] | 0x800);
            else
                objects[i]->setCollisionFlags(savedFlags[size_t(i)]);
        }
    };
    struct Case {
        const char* name;
        bool shadows;
        int castingNone;
    };
    const Case cases[] = {{"as drawn", true, 0},
                          {"rails (static objects but the ground) cast no shadow", true, 1},
                          {"the ground casts no shadow", true, 2},
                          {"only vehicles, wheels and blocks cast shadows", true, 3},
                          {"nothing casts a shadow (the passes still run)", true, 7},
                          {"shadows off", false, 0}};
    for (const Case& c : cases) {
        castNone(c.castingNone);
        app->shadowsEnabled = c.shadows;
        // Three frames are drawn after the change of flags, before either the clock or the CPU
        // count starts.
        for (int i = 0; i < 3; ++i) timeFrame(*app);
        // CPU time is taken once around all the frames and divided by their number. It can exceed
        // the wall time: 80 ms of CPU in a frame of 20 ms means four cores at work on average.
        const double cpuBefore = processCpuMs();
        Samples samples;
        for (int i = 0; i < frames; ++i) samples.add(timeFrame(*app));
        const double cpuMs = (processCpuMs() - cpuBefore) / frames;
        report.timing(format("frame, %s", c.name), samples, "ms", format("%.1f ms of CPU per frame", cpuMs));
    }
    castNone(0);
    app->shadowsEnabled = true;

    // The scissored shadow volumes beside the whole ones, frame about frame
    // so that load from elsewhere weighs on both alike: time, CPU, and the
    // frame each draws from the same state.
    const bool savedScissor = shadowVolumeScissor;
    // Index 0 holds the unscissored variant and index 1 the scissored one, here and in the two
    // sample sets, matching the value of the switch.
    std::vector<unsigned char> frames2[2];
    Samples wall[2], cpu[2];
    for (int i = 0; i < 3; ++i) timeFrame(*app);
    // Even turns draw without the scissor and odd turns with it, so twice the number of frames
    // gives each variant `frames` samples.
    for (int i = 0; i < 2 * frames; ++i) {
        const int scissored = i % 2;
        shadowVolumeScissor = scissored != 0;
        const double cpuBefore = processCpuMs();
        wall[scissored].add(timeFrame(*app));
        cpu[scissored].add(processCpuMs() - cpuBefore);
    }
    for (int scissored = 1; scissored >= 0; --scissored) {
        const char* name = scissored ? "scissored (as drawn)" : "not scissored";
        report.timing(format("frame, shadow volumes %s", name), wall[scissored], "ms", "frames alternated");
        report.timing(format("CPU per frame, shadow volumes %s", name), cpu[scissored], "ms",
                      "all threads, the rasteriser's included");
        shadowVolumeScissor = scissored != 0;
        // No physics step runs between the two pictures, so both show the scene in the same state
        // and can be compared pixel by pixel.
        frames2[scissored] = drawAndReadFrame(*app);
    }
    report.value("ratio not scissored / scissored (frame medians)", wall[0].median() / wall[1].median(), "x");
    shadowVolumeScissor = savedScissor;
    size_t differing = 0;
    // Walks over RGB triples. A pixel counts once, whether one of its channels differs or all
    // three.
    for (size_t i = 0; i + 2 < frames2[0].size(); i += 3)
        if (frames2[0][i] != frames2[1][i] || frames2[0][i + 1] != frames2[1][i + 1] ||
            frames2[0][i + 2] != frames2[1][i + 2])
            ++differing;
    report.value("pixels differing, scissored or not", double(differing), "pixels");
}

// The capture as the key handler makes it, timed to the uploaded texture.
double timeCapture(Hinge2VehicleDemo& app) {
    const Clock::time_point t0 = Clock::now();
    app.captureRaycastImage();
    glFinish();
    return msSince(t0);
}

// Returns a copy, one grey byte per pixel, so that pictures of several captures can be kept and
// compared. Before the first capture there are no pixels and the result is empty.
std::vector<unsigned char> raycastImage(const Hinge2VehicleDemo& app) {
    if (!app.raycastPixels) return {};
    return std::vector<unsigned char>(app.raycastPixels,
                                      app.raycastPixels + size_t(app.raycastWidth) * app.raycastHeight);
}

// Pixels that differ, and the greatest difference in grey levels (-1 when
// the sizes do not match).
struct ImageDifference {
    int pixels = 0;
    int greatest = 0;
};

ImageDifference compareImages(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    ImageDifference d;
    // Empty pictures are also answered with -1, so two missing images do not pass for equal ones.
    if (a.size() != b.size() || a.empty()) return {-1, -1};
    for (size_t i = 0; i < a.size(); ++i) {
        const int difference = std::abs(int(a[i]) - int(b[i]));
        // The comparison adds 1 for a differing pixel. The values 10 and 200 against 10 and 198
        // give one pixel and a greatest difference of 2.
        d.pixels += difference != 0;
        d.greatest = std::max(d.greatest, difference);
    }
    return d;
}

// The capture's workers inherit the calling thread's affinity: the bench
// thread has every core the process may use while the capture runs.
double Bench::timeCaptureOnEveryCore() {
    // Widening the mask and narrowing it again both lie outside the timed call. The thread must be
    // pinned again at the end, because the physics figures that follow are meant for one core.
    cpu_set_t everyCore;
    CPU_ZERO(&everyCore);
    for (int cpu : processCpus) CPU_SET(cpu, &everyCore);
    sched_setaffinity(0, sizeof everyCore, &everyCore);
    const double ms = timeCapture(*app);
    pinThisThread(benchCpu);
    return ms;
}

void Bench::raycast() {
    report.section("Ray-cast screenshot at 640x480, beside the shadowed frame of the same run");
    renderMode = 2;
    app->shadowsEnabled = true;
    timeFrames(*app, 2, 0);
    // One ray per pixel of the capture. The extra centre ray is left out of the figures per ray
    // and per second.
    const int rays = app->raycastWidth * app->raycastHeight;
    report.text(format("%d x %d image, %d rays (+1 centre ray); culled list: %d objects", app->raycastWidth,
                       app->raycastHeight, rays, app->visibleObjects.size()));
    report.text("before = Bullet's single-object ray test for every shape, one thread (the path as it was);");
    report.text("exact = each ray walks the objects its tile of the image can reach; closed-form tests for boxes,");
    report.text("        convex hulls, cylinders and spheres pick the parts that may give the closest hit; Bullet's");
    report.text("        convex cast runs on those only, nearest first, called directly (and Bullet's ray test on");
    report.text("        shapes of other kinds)");
    report.text("every core / N workers = pieces of rows taken by kept worker threads as they come free");
    report.text("boxes answered = a clear hit on a box (not a thin one) is the exact test's own: faster, but Bullet's");
    report.text("        noisy fractions and normals make some box pixels a grey level or two apart");
    const int repeats = reps(9, 3);
    struct Variant {
        const char* name;
        bool exact;
        int threads;  // 0: one per core
        int answered;
    };
    // The order is relied on further down: 0 is the reference for the pictures and the speed-up, 1
    // the single thread that the workers are measured against, asRun the demo's own setting, and 4
    // and 5 the fixed worker counts. A new row belongs at the end, with variantCount raised.
    const Variant variants[] = {{"before (Bullet's test, one thread)", false, 1, 0},
                                {"exact, one thread", true, 1, 0},
                                {"exact, rows over every core (as the demo runs it)", true, 0, 0},
                                {"exact, every core, boxes answered without Bullet", true, 0, 1},
                                {"exact, 4 workers", true, 4, 0},
                                {"exact, 8 workers", true, 8, 0}};
    const int variantCount = 6, asRun = 2;
    Samples frame, times[variantCount];
    std::vector<unsigned char> images[variantCount];
    // Frames and captures alternate so that load from elsewhere weighs on all alike.
    for (int r = 0; r < repeats; ++r) {
        frame.add(timeFrame(*app));
        for (int v = 0; v < variantCount; ++v) {
            raycastExactShapes = variants[v].exact;
            raycastThreads = variants[v].threads;
            raycastAnswered = variants[v].answered;
            // Variants with one thread stay on the benchmark's core; the others need the wider
            // mask, or all their workers would share that one core.
            times[v].add(variants[v].threads == 1 ? timeCapture(*app) : timeCaptureOnEveryCore());
            // One picture per variant is enough, as nothing moves the scene between the rounds.
            if (r == 0) images[v] = raycastImage(*app);
        }
    }
    // Goes back to the demo's setting, so the captures of later sections are made the same way.
    raycastExactShapes = true;
    raycastThreads = 0;
    raycastAnswered = 0;
    report.timing("shadowed frame 640x480 mode 2 (the yardstick)", frame, "ms", "frames alternated with captures");
    for (int v = 0; v < variantCount; ++v) {
        report.timing(format("ray-cast screenshot, %s", variants[v].name), times[v], "ms", "",
                      v == asRun ? Budget::atMost(1000) : Budget());
        // The median is in milliseconds, hence the division by 1000. 307200 rays in 100 ms are
        // about 3.07 million per second, so at that size the budget of 3 million allows roughly
        // 102 ms.
        report.value(format("rays per second, %s", variants[v].name), rays / (times[v].median() / 1000), "rays/s", "",
                     v == asRun ? Budget::atLeast(3e6) : Budget());
    }
    report.value("ray-cast screenshot / shadowed frame (medians)", times[asRun].median() / frame.median(), "x",
                 format("%zu cores", processCpus.size()), Budget::atMost(1));
    report.value("speed-up, before / as run (medians)", times[0].median() / times[asRun].median(), "x");
    report.value("speed-up of the exact tests alone, one thread", times[0].median() / times[1].median(), "x");
    // How far the workers are from N times one thread: load from elsewhere,
    // the cores' shared clock and caches, and the share-out.
    const int everyCore = int(processCpus.size());
    // Each row names a variant and its number of workers. 800 ms on one thread against 250 ms with
    // 4 workers is a speed-up of 3.2, which is 80 % of 4.
    const struct {
        int variant, workers;
    } scaling[] = {{4, 4}, {5, 8}, {asRun, everyCore}};
    for (const auto& s : scaling)
        report.value(format("speed-up over one thread with %d workers", s.workers),
                     times[1].median() / times[s.variant].median(), "x",
                     format("%.0f %% of %d x", 100 * times[1].median() / times[s.variant].median() / s.workers,
                            s.workers));
    // Variant 0 is the reference and is skipped. Only the variant the demo uses has a limit: one
    // grey level.
    for (int v = 1; v < variantCount; ++v) {
        const ImageDifference d = compareImages(images[0], images[v]);
        report.value(format("greatest grey-level difference from before: %s", variants[v].name), d.greatest, "levels",
                     format("%d pixels differ", d.pixels), v == asRun ? Budget::atMost(1) : Budget());
    }
    // How the rows are shared out must not change the result, so these two pictures have to match
    // exactly.
    const ImageDifference threads = compareImages(images[1], images[asRun]);
    report.value("pixels differing, exact on one thread or on every core", threads.pixels, "pixels", "",
                 Budget::atMost(0));

    // Where the exact tests answer, on one thread (the counts are not shared).
    RaycastShapes::Counts counts;
    // The pointer refers to a local variable and is cleared right after the capture, so that no
    // later capture writes to it.
    raycastCounts = &counts;
    raycastThreads = 1;
    app->captureRaycastImage();
    raycastCounts = nullptr;
    raycastThreads = 0;
    // Every part falls into one of three groups. 600 passed over, 100 answered and 300 handed over
    // make 1000 parts, of which 60 % were passed over.
    const long parts = counts.passed + counts.answered + counts.handedOver;
    report.value("parts of objects passed over by the exact tests", parts ? 100.0 * counts.passed / parts : 0, "%",
                 format("%ld of %ld", counts.passed, parts));
    report.value("parts answered by the exact tests, per ray", double(counts.answered) / rays, "");
    report.value("parts given to Bullet's test, per ray", double(counts.handedOver) / rays, "");

    // The world's broadphase instead of the culled list: Bullet's test throughout, one thread.
    app->frustumCullingEnabled = false;
    // Fewer repetitions than for the variants above. The picture is taken from the last of them,
    // before culling is switched on again.
    Samples worldSamples;
    for (int r = 0; r < reps(3, 1); ++r) worldSamples.add(timeCapture(*app));
    const std::vector<unsigned char> worldImage = raycastImage(*app);
    app->frustumCullingEnabled = true;
    report.timing("ray-cast screenshot, culling off (world broadphase ray test)", worldSamples, "ms");
    report.value("pixels differing, culling off from before", compareImages(images[0], worldImage).pixels, "pixels");
    // The reference for the bounds test: every culled object tested (slow, once).
    raycastBoundsTest = false;
    raycastExactShapes = false;
    raycastThreads = 1;
    // No other capture may come between this one and the comparison below, because raycastImage
    // reads the pixels of the latest capture. Resetting the switches in between does not touch
    // them.
    const double plainMs = timeCapture(*app);
    raycastBoundsTest = true;
    raycastExactShapes = true;
    raycastThreads = 0;
    report.value("pixels differing, every object tested from before",
                 compareImages(images[0], raycastImage(*app)).pixels, "pixels",
                 format("that capture took %.0f ms", plainMs));
    report.text(format("image fingerprints: before %016llx, as run %016llx",
                       fingerprint(images[0].data(), images[0].size()),
                       fingerprint(images[asRun].data(), images[asRun].size())));
    if (!options.imageDir.empty() && !images[asRun].empty()) {
        savePng(options.imageDir + "/raycast.png", images[asRun], app->raycastWidth, app->raycastHeight, 1);
        savePng(options.imageDir + "/raycast_before.png", images[0], app->raycastWidth, app->raycastHeight, 1);
    }
    app->raycastShown = false;
}

void Bench::scalingBoxes() {
    report.section("Scaling: boxes shot into the scene (substep: one core; ray-cast: every core)");
    report.text("boxes shot from the eye towards points spread over the lower part of the view, three substeps apart;");
    report.text("then 120 substeps of settling before measuring");
    // These are totals and not additions: shot is kept from case to case, so the last case shoots
    // 750 boxes more on top of the 250 already there.
    const int counts[] = {0, 250, 1000};
    const int substeps = reps(600, 200), frames = reps(60, 10);
    int shot = 0;
    double substepMedian[3] = {}, frameMedian[3] = {};
    for (int c = 0; c < 3; ++c) {
        timeFrames(*app, 1, 0);  // the camera follows the car: aim from where it is now
        int k = 0;
        while (shot < counts[c]) {
            // The targets form a grid of 25 by 10 that repeats after 250 boxes. In a 640x480
            // window k = 0 aims at (12, 264) and k = 27, column 2 of row 1, at (64, 283). Column
            // 24 ends at 98 % of the width and row 9 at 91 % of the height.
            const int column = k % 25, row = (k / 25) % 10;
            ++k;
            const int x = app->windowWidth * (2 + 4 * column) / 100;
            const int y = app->windowHeight * (55 + 4 * row) / 100;
            app->launchBox(app->rayTargetAt(x, y));
            ++shot;
            // All boxes start from the eye, so three substeps let one move away before the next
            // appears in the same place.
            settle(app->world, 3);
        }
        settle(app->world, 120);
        const PhysicsRun run = timeSubsteps(app->world, substeps);
        const Samples frame = timeFrames(*app, 3, frames);
        Samples raycastMs;
        for (int r = 0; r < reps(3, 1); ++r) raycastMs.add(timeCaptureOnEveryCore());
        app->raycastShown = false;
        // Kept from case to case, as the cost per box below is a difference against the first
        // case, the one without extra boxes.
        substepMedian[c] = run.substepMs.median();
        frameMedian[c] = frame.median();
        report.timing(format("substep with %d extra boxes", counts[c]), run.substepMs, "ms",
                      format("%.0f active bodies", run.activeBodies));
        report.timing(format("frame with %d extra boxes (640x480 mode 2 shadows on)", counts[c]), frame, "ms");
        report.timing(format("ray-cast screenshot with %d extra boxes (culling on)", counts[c]), raycastMs, "ms",
                      format("%d objects in view", app->visibleObjects.size()));
        if (app->raycastPixels)
            report.text(format("ray-cast image fingerprint: %016llx",
                               fingerprint(app->raycastPixels, size_t(app->raycastWidth) * app->raycastHeight)));
    }
    for (int c = 1; c < 3; ++c) {
        // The difference is in milliseconds and is turned into microseconds per box: 1 ms without
        // and 3 ms with 1000 boxes give 2 us each. A value near zero or below it means that the
        // change is lost in the noise.
        report.value(format("substep cost per extra box (0 -> %d)", counts[c]),
                     (substepMedian[c] - substepMedian[0]) / counts[c] * 1000, "us");
        report.value(format("frame cost per extra box (0 -> %d)", counts[c]),
                     (frameMedian[c] - frameMedian[0]) / counts[c] * 1000, "us");
    }
}

void Bench::decompositionScaling() {
    report.section("Scaling: decomposition of one model (a torus) by triangle count (one core)");
    report.text("default parameters, minNumClusters 2; HACD's input as given (the torus shares its vertices)");
    struct Tessellation {
        int major, minor;
    };
    // major times minor doubles from one size to the next: 125, 250, 500, 1000. The ratios below
    // are labelled per doubling, so a new size should keep to this.
    const Tessellation sizes[] = {{25, 5}, {25, 10}, {50, 10}, {50, 20}};
    for (int faces = 0; faces <= 1; ++faces) {
        std::vector<double> medians;
        std::vector<int> triangles;
        for (const Tessellation& t : sizes) {
            const DecompositionRun run = decomposeTorus(t.major, t.minor, 2, faces != 0, reps(3, 1));
            medians.push_back(run.ms.median());
            triangles.push_back(run.triangles);
            report.timing(
                format("decompose torus %d triangles, addFacesPoints %s", run.triangles, faces ? "on" : "off"), run.ms,
                "ms", format("%d points -> %d hulls", run.points, run.hulls));
        }
        // Each pair of neighbouring sizes gives one exponent, and their mean is reported. If twice
        // the triangles take four times as long, log2(4) / log2(2) is 2, which is quadratic
        // growth. Dividing by the logarithm of the real triangle ratio keeps this right when the
        // counts do not double exactly.
        double logSum = 0;
        for (size_t i = 1; i < medians.size(); ++i) {
            const double ratio = medians[i] / medians[i - 1];
            logSum += std::log2(ratio) / std::log2(double(triangles[i]) / triangles[i - 1]);
            report.value(format("time per doubling %d -> %d triangles, addFacesPoints %s", triangles[i - 1],
                                triangles[i], faces ? "on" : "off"),
                         ratio, "x");
        }
        report.value(format("growth exponent (time ~ triangles^k), addFacesPoints %s", faces ? "on" : "off"),
                     logSum / double(medians.size() - 1), "k");
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    // Runs before the change of directory, so file names from the command line are stored as
    // given. Relative ones are opened later, from the source tree and not from where the user
    // started the program.
    if (!parseOptions(argc, argv, options)) return 2;
    // The scene reads ./Media relative to the working directory.
    if (chdir(QUORVEL_SOURCE_DIR) != 0) {
        std::fprintf(stderr, "cannot enter %s\n", QUORVEL_SOURCE_DIR);
        return 1;
    }
    // The result is not looked at because the directory may well exist already. Only the last part
    // of the path is created.
    if (!options.imageDir.empty()) mkdir(options.imageDir.c_str(), 0755);

    // The report keeps the original standard output; the scene's own
    // messages (help text, ray-cast notices) go to the scene log.
    FILE* out = fdopen(dup(STDOUT_FILENO), "w");
    if (!out) return 1;
    // Empties the buffer while descriptor 1 still leads to the original output; after dup2 the
    // text would end up in the log.
    std::fflush(stdout);
    const int log = open(options.sceneLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // If the log cannot be opened, the scene's messages stay on standard output, mixed with the
    // report.
    if (log >= 0) {
        dup2(log, STDOUT_FILENO);
        close(log);
    }
    // Line buffering gets each message into the log as it is written. The process ends through
    // _Exit, which does not write out buffers.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    BenchReport report(out);
    std::fprintf(out, "Quorvel benchmark%s\n", options.quick ? " (quick: few repetitions, rough figures)" : "");
    const std::vector<int> cpus = allowedCpus();
    if (cpus.empty()) return 1;

    Bench bench(options, report);
    // Away from the demo's two cores where there are more.
    bench.benchCpu = cpus.back();
    bench.processCpus = cpus;
    std::fprintf(out, "%zu cpus allowed; load average %s\n", cpus.size(), loadAverage().c_str());
    if (!std::getenv("DISPLAY")) {
        std::fprintf(out, "no X display: run under xvfb-run (tools/run-bench.sh does)\n");
        return 1;
    }

    // An X server without -noreset restarts when its last client leaves,
    // and a connection opened during that restart fails: stay connected.
    Display* keepServer = XOpenDisplay(nullptr);
    if (!keepServer) {
        std::fprintf(out, "cannot open the X display\n");
        return 1;
    }
    // Comes before startScene so that the demo is measured without the benchmark's own scene in
    // memory, and so that its share is known when the start-up breakdown is printed.
    if (options.firstFrame && wanted(options, "first-frame")) {
        keepDemoStartsUncached();
        bench.firstFrame(cpus);
        benchStartupCache(report, std::vector<int>(cpus.begin(), cpus.begin() + std::min<size_t>(2, cpus.size())),
                          options.firstFrameRuns, {Budget::atMost(200), Budget::atMost(350)});
    }
    if (!bench.startScene()) return 1;
    // Drawing and the ray-cast see the view a user sees first.
    bench.settleScene();
    if (wanted(options, "draw")) bench.drawing();
    // drawing already includes these measurements, so they run by themselves only when draw was
    // left out.
    if (!wanted(options, "draw") && wanted(options, "shadows")) bench.shadows();
    if (wanted(options, "raycast")) bench.raycast();
    // The order inside is fixed: baseline reads the run that physicsAndMemory has just stored.
    if (wanted(options, "physics")) {
        bench.physicsAndMemory();
        bench.baseline(bench.sceneRun);
    }
    // Adds 1000 boxes that stay in the world, so it has to come after every section that measures
    // the scene as shipped.
    if (wanted(options, "scaling")) bench.scalingBoxes();
    if (wanted(options, "decomposition")) bench.decompositionScaling();
    if (wanted(options, "decomposition")) benchSimplificationThreshold(report);

    report.section("Budgets");
    // Asked for after the last section, because the list can hold only budgets that have been
    // reported by then.
    const std::vector<std::string> missed = report.missedBudgets();
    if (missed.empty()) report.text("every budget met");
    for (const std::string& line : missed) report.text("MISSED " + line);

    if (!options.jsonPath.empty()) {
        if (FILE* json = std::fopen(options.jsonPath.c_str(), "w")) {
            report.writeJsonLines(json);
            std::fclose(json);
            std::fprintf(out, "\nfigures written to %s\n", options.jsonPath.c_str());
        } else {
            std::fprintf(out, "cannot write %s\n", options.jsonPath.c_str());
        }
    }
    // _Exit skips the flushing that a normal exit would do, so the last lines of the report would
    // be lost without this.
    std::fflush(out);
    // Like the demo, the scene object lives until the process ends.
    bench.app->teardownPhysics();
    // Leaves without running destructors or exit handlers. The status is 0 even when budgets were
    // missed; the report alone tells of those.
    std::_Exit(0);
}
