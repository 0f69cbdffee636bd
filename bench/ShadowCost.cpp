/*
 * Times the demo's frame with shadows off, on and with single shadow settings changed, and
 * compares the resulting pictures pixel by pixel. measureShadowCost holds a table of variants,
 * each a call that sets the shared global and application switches. For two window sizes and two
 * render modes it times the variants in turn, splits some frames into passes, then reads frames
 * back and counts differing pixels. The switches stay as the last variant left them, so a variant
 * must be applied before each draw that depends on it. The end of the run puts the switches,
 * collision flags, render mode and window size back.
 */
#include "ShadowCost.h"

#include <GL/freeglut.h>
#include <btBulletDynamicsCommon.h>
#include <stb_image_write.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <vector>

#include "BenchWindow.h"
#include "app/GlutDemoApplicationEx.h"
#include "render/GL_MyShapeDrawer.h"
#include "scene/Hinge2VehicleDemo.h"

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock doesn't jump when the system time is set, so differences stay valid; the result
// keeps fractions of a millisecond.
double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// CPU time of the calling thread only, so it covers the drawing code but not work a rasteriser
// does on threads of its own. Only differences between two readings on the same thread mean
// anything.
double threadCpuMs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

// User plus system time of the whole process, finished and running threads together. With several
// threads busy at once, the difference over a frame can be larger than its wall time.
double processCpuMs() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// allCpuMs includes mainCpuMs, so the two must not be added.
struct FrameTimes {
    double wallMs, mainCpuMs, allCpuMs;
};

// As the scene's frame: clear, drawFrame, flush, swap, then glFinish so that
// the frame is complete when the clock stops.
FrameTimes timeFrame(Hinge2VehicleDemo& app) {
    // The wall clock is read last here and first at the end, so the cost of the two CPU readings
    // stays out of wallMs.
    const double all0 = processCpuMs();
    const double cpu0 = threadCpuMs();
    const Clock::time_point t0 = Clock::now();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    app.drawFrame();
    glFlush();
    app.presentFrame();
    glFinish();
    // A braced list is evaluated from left to right, which is what guarantees that the wall time
    // is taken before the CPU readings.
    return {msSince(t0), threadCpuMs() - cpu0, processCpuMs() - all0};
}

// The frame as drawn (the back buffer before the swap), bottom row first.
std::vector<unsigned char> drawAndRead(Hinge2VehicleDemo& app) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    app.drawFrame();
    glFinish();
    // Three bytes per pixel without padding: 640 x 480 gives 921600 bytes. The size comes from the
    // application, so its window size must be up to date before this is called.
    std::vector<unsigned char> rgb(size_t(app.windowWidth) * size_t(app.windowHeight) * 3);
    // Rows are packed without padding. With the default alignment of 4, a width whose row isn't a
    // multiple of 4 bytes would overrun the buffer and shift the rows.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The read must come before presentFrame, because the content of the back buffer is undefined
    // after a swap.
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, app.windowWidth, app.windowHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    app.presentFrame();
    return rgb;
}

// Pixels whose colour differs, and an image of them: the reference greyed,
// differing pixels red.
size_t differingPixels(const std::vector<unsigned char>& reference, const std::vector<unsigned char>& frame,
                       std::vector<unsigned char>& image) {
    // Starts from black each time, so one image can be reused for several comparisons and then
    // holds only the last. If the frame is shorter than the reference, the pixels beyond its end
    // stay black and aren't counted.
    image.assign(reference.size(), 0);
    size_t differing = 0;
    for (size_t i = 0; i + 2 < reference.size() && i + 2 < frame.size(); i += 3) {
        const bool differs =
            reference[i] != frame[i] || reference[i + 1] != frame[i + 1] || reference[i + 2] != frame[i + 2];
        // The bool adds 1 per pixel, however many of its channels differ and by however little;
        // there is no tolerance.
        differing += differs;
        // Halved and raised by 64, so that red stands out on dark and bright areas alike: black
        // becomes 64, white (765 / 3 / 2 + 64) becomes 191.
        const unsigned char grey = (unsigned char)((reference[i] + reference[i + 1] + reference[i + 2]) / 3 / 2 + 64);
        image[i] = differs ? 255 : grey;
        image[i + 1] = differs ? 0 : grey;
        image[i + 2] = differs ? 0 : grey;
    }
    return differing;
}

void savePng(const std::string& path, const std::vector<unsigned char>& bottomUp, int width, int height) {
    // glReadPixels delivers the bottom row first and PNG stores the top row first. The flip is a
    // global setting of stb_image_write, so it is switched off again for other users of the
    // library.
    stbi_flip_vertically_on_write(1);
    stbi_write_png(path.c_str(), width, height, 3, bottomUp.data(), width * 3);
    stbi_flip_vertically_on_write(0);
}

// One row of the table in measureShadowCost. apply only sets switches and draws nothing; it refers
// to that function's locals and must not outlive the call.
struct Variant {
    const char* name;
    std::function<void()> apply;
};

// The shadowed frame (fast passes) and the unshadowed one pass by pass,
// each pass fenced by glFinish: its wall time is its submission plus its
// rasterising, its main CPU the submission (the fences serialise what the
// frame overlaps, so the parts add up to more than the frame).
void splitPasses(Hinge2VehicleDemo& app, const std::string& where, int frames, BenchReport& report) {
    const char* const names[] = {"gather", "maps", "lit", "volumes", "darkening"};
    const int passCount = 5;
    // Slots 0 to 4 hold the passes of the shadowed frame in the order of names, slot 5 the lit
    // pass of the unshadowed one. For that frame offset is 5 - 2 = 3, so lit, index 2, lands in
    // slot 3 + 2 = 5.
    std::vector<Samples> wall(passCount + 1), mainCpu(passCount + 1);
    Clock::time_point last;
    double lastCpu = 0;
    int offset = 0;
    // Called with a pass's name when the pass is done. It charges the time since the previous mark
    // to that pass; a name that isn't in the list gets no sample but still moves the mark. The
    // callback refers to locals of this function.
    app.shadowPassDone = [&](const char* pass) {
        // Waits for the pass to be drawn completely before the clock is read; otherwise its
        // rasterising would be charged to a later pass.
        glFinish();
        for (int p = 0; p < passCount; ++p)
            if (std::string(pass) == names[p]) {
                const int slot = offset + p;
                wall[size_t(slot)].add(msSince(last));
                mainCpu[size_t(slot)].add(threadCpuMs() - lastCpu);
            }
        // The mark is set anew after the samples are stored, so this bookkeeping isn't charged to
        // the next pass.
        last = Clock::now();
        lastCpu = threadCpuMs();
    };
    // Shadowed and unshadowed frames take turns, so a slow drift in the machine's speed affects
    // both alike. The unshadowed one comes last, which leaves shadowsEnabled false: callers apply
    // a variant again before they draw.
    for (int i = 0; i < frames; ++i)
        for (const bool shadows : {true, false}) {
            app.shadowsEnabled = shadows;
            // The unshadowed lit pass (names[2]) goes into the extra slot.
            offset = shadows ? 0 : passCount - 2;
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            // The clear is finished before the mark is set, so that it isn't counted in the first
            // pass.
            glFinish();
            last = Clock::now();
            lastCpu = threadCpuMs();
            app.drawFrame();
            app.presentFrame();
            glFinish();
        }
    // The callback must be gone before this function returns, as the locals it refers to end here.
    app.shadowPassDone = nullptr;
    // A pass this way of drawing has not (volumes for the maps, maps for the volumes) is not shown.
    for (int p = 0; p < passCount; ++p)
        if (!wall[size_t(p)].empty())
            report.timing(format("pass %s, shadowed %s (fenced)", names[p], where.c_str()), wall[size_t(p)], "ms",
                          format("main CPU %.2f ms", mainCpu[size_t(p)].median()));
    // The extra slot is reported apart from the loop because it has no entry in names.
    report.timing(format("pass lit, unshadowed %s (fenced)", where.c_str()), wall[passCount], "ms",
                  format("main CPU %.2f ms", mainCpu[passCount].median()));
}

}  // namespace

// Draws with the application's GL context and keeps the drawing on the calling thread. Within one
// size and mode nothing here steps the world, as the pictures are comparable only if they show the
// same scene.
void measureShadowCost(Hinge2VehicleDemo& app, BenchReport& report, const ShadowCostOptions& options) {
    report.section("What shadows cost: shadowed, unshadowed and reference frames alternated");
    report.text("reference = the passes as they were: every volume swept whole (scissored), every object darkened;");
    report.text(
        "main CPU = the drawing thread's own CPU time per frame; all CPU = every thread's, the rasteriser's too");
    report.text("pass ... (fenced): each pass of the frame ended by glFinish; gather = view, culling and gathering");
    report.text("depth maps: the casters drawn from the light (maps pass), the lit pass shading the shadows;");
    report.text("stencil volumes: the fast stencil passes, the demo's default and where the maps cannot be fitted");
    // These three values are the caller's and are put back at the end. savedMaps also decides how
    // the variants that don't name the depth maps are drawn.
    const bool savedShadows = app.shadowsEnabled;
    const bool savedFast = shadowPassesFast;
    const bool savedMaps = shadowUsesDepthMaps;
    // The rails: the static objects but the floor (collision flag 0x800 casts no shadow).
    btCollisionObjectArray& objects = app.world->getCollisionObjectArray();
    // Flags are kept by position in the world's object array, so no object may be added or removed
    // until the last railsCast call.
    std::vector<int> savedFlags(size_t(objects.size()));
    for (int i = 0; i < objects.size(); ++i) savedFlags[size_t(i)] = objects[i]->getCollisionFlags();
    // Works from the saved flags, not the current ones, so repeated calls don't build up: an
    // object saved with 0x1 gets 0x801 without casting and exactly 0x1 again with it.
    auto railsCast = [&](bool cast) {
        for (int i = 0; i < objects.size(); ++i)
            if (objects[i]->isStaticObject() && objects[i] != app.shadowFloor)
                objects[i]->setCollisionFlags(cast ? savedFlags[size_t(i)] : savedFlags[size_t(i)] | 0x800);
    };
    // Shadows on or off, fast or reference passes, rails casting or not,
    // slivers skipped or not, covered hulls left out, cut at the floor, only
    // receivers darkened or every object.
    auto set = [&](bool shadows, bool fast, bool rails, bool skipSlivers, bool leaveOutCovered = false,
                   bool cutAtFloor = true, bool receiversOnly = true, bool onePass = true, bool forceOnePass = false,
                   bool mergeHulls = false, bool clipSides = true, bool straighten = true) {
        // Each call writes the whole group of switches, also those left at their defaults, so a
        // variant inherits nothing from the one before. A switch added for a new variant has to be
        // written here too and reset at the end of the run.
        shadowDarkensInOnePass = onePass;
        // Back to the demo's own choice; variants that need the maps on or off override this after
        // the call.
        shadowUsesDepthMaps = savedMaps;
        app.shadowDarkening.colourAsUniforms = false;
        shadowOnePassWhereItCosts = forceOnePass;
        app.shadowsEnabled = shadows;
        shadowStraightensSilhouettes = straighten;
        shadowClipsSides = clipSides;
        shadowMergesHulls = mergeHulls;
        shadowDropsCoveredHulls = leaveOutCovered;
        shadowCutsAtFloor = cutAtFloor;
        shadowPassesFast = fast;
        railsCast(rails);
        shadowSkipsSlivers = skipSlivers;
        shadowDarkensReceiversOnly = receiversOnly;
    };
    // Variants are addressed by position further down, as in wall[1] / wall[0] or apply(8), so an
    // entry put in the middle would shift the meaning of those numbers and of the stencilOnly
    // range.
    const Variant variants[] = {
        {"shadows off", [&] { set(false, true, true, true); }},
        {"shadows on", [&] { set(true, true, true, true); }},
        {"shadows on, reference passes", [&] { set(true, false, true, true); }},
        {"shadows on, rails cast none", [&] { set(true, true, false, true); }},
        {"shadows on, every volume drawn (slivers too)", [&] { set(true, true, true, false); }},
        {"shadows on, covered hulls left out (off: not exact over models)", [&] { set(true, true, true, true, true); }},
        {"shadows on, volumes swept by one length (not cut at the floor)", [&] { set(true, true, true, true, false, false); }},
        {"shadows on, every object darkened", [&] { set(true, true, true, true, false, true, false, false); }},
        {"shadows on, receivers drawn again to darken", [&] { set(true, true, true, true, false, true, true, false); }},
        {"shadows on, darkened in one pass", [&] { set(true, true, true, true, false, true, true, true, true); }},
        {"shadows on, hulls merged (off: not exact along hull seams)",
         [&] { set(true, true, true, true, false, true, true, true, false, true); }},
        {"shadows on, every side sent (none clipped as outside the view)",
         [&] { set(true, true, true, true, false, true, true, true, false, false, false); }},
        {"shadows on, every silhouette corner kept (none within 0.4 of a margin left out)",
         [&] { set(true, true, true, true, false, true, true, true, false, false, true, false); }},
        {"shadows on, every side sent and every corner kept",
         [&] { set(true, true, true, true, false, true, true, true, false, false, false, false); }},
        {"shadows on, darkened in one pass, colours as uniforms (as before)", [&] {
             set(true, true, true, true, false, true, true, true, true);
             // These two overrides must follow the call to set, which has just reset both. Apart
             // from the maps setting, colourAsUniforms is the only difference from variant 9.
             app.shadowDarkening.colourAsUniforms = true;
             shadowUsesDepthMaps = false;
         }},
        {"shadows on, stencil volumes (no depth maps)", [&] {
             set(true, true, true, true);
             shadowUsesDepthMaps = false;
         }},
        {"shadows on, depth maps", [&] {
             set(true, true, true, true);
             shadowUsesDepthMaps = true;
         }},
    };
    // Positions in the table above, counted from 0: the last two entries.
    const int stencilVariant = 15, mapsVariant = 16;
    const int variantCount = int(sizeof variants / sizeof variants[0]);
    // The variants 3 to 14 change the stencil passes: compared with the maps off, except the rails.
    auto stencilOnly = [&](int v) { return v >= 4 && v <= 14; };
    struct Size {
        int w, h;
    };
    const Size sizes[] = {{640, 480}, {1280, 960}};
    const int modes[] = {2, 1};
    for (const Size& size : sizes) {
        // The size must have reached the application before anything is drawn: drawAndRead sizes
        // its buffers by the application, while the percentages and PNG files use this size.
        resizeWindow(app, size.w, size.h);
        for (int mode : modes) {
            renderMode = mode;
            std::vector<Samples> wall(variantCount), mainCpu(variantCount), allCpu(variantCount);
            auto apply = [&](int v) {
                // The variant goes first, because its call to set restores savedMaps and would
                // undo the line after it.
                variants[v].apply();
                if (stencilOnly(v)) shadowUsesDepthMaps = false;
            };
            // Three untimed frames per variant, so that one-off work after the new size, mode or
            // switches isn't counted in the samples.
            for (int v = 0; v < variantCount; ++v) {
                apply(v);
                for (int i = 0; i < 3; ++i) timeFrame(app);
            }
            // One frame of each variant per round, not a block per variant, so that drift in speed
            // spreads over all of them. With 100 frames this makes 100 rounds of 17 timed frames.
            for (int i = 0; i < options.frames; ++i)
                for (int v = 0; v < variantCount; ++v) {
                    apply(v);
                    const FrameTimes t = timeFrame(app);
                    wall[v].add(t.wallMs);
                    mainCpu[v].add(t.mainCpuMs);
                    allCpu[v].add(t.allCpuMs);
                }
            const std::string where = format("%dx%d mode %d", size.w, size.h, mode);
            for (int v = 0; v < variantCount; ++v) {
                report.timing(format("frame %s, %s", where.c_str(), variants[v].name), wall[v], "ms",
                              format("main CPU %.2f ms, all CPU %.1f ms", mainCpu[v].median(), allCpu[v].median()));
            }
            // Ratios of medians, so a few slow frames hardly move them. For example, 3.0 ms
            // shadowed over 2.0 ms unshadowed gives 1.5, within the limit of 1.6; 3.4 ms would
            // give 1.7 and miss it.
            report.value(format("ratio shadowed / unshadowed %s", where.c_str()), wall[1].median() / wall[0].median(),
                         "x", "frames alternated", Budget::atMost(1.6));
            report.value(format("ratio reference / unshadowed %s", where.c_str()), wall[2].median() / wall[0].median(),
                         "x");
            report.value(format("ratio stencil volumes / unshadowed %s", where.c_str()),
                         wall[stencilVariant].median() / wall[0].median(), "x", "frames alternated");
            report.value(format("ratio depth maps / unshadowed %s", where.c_str()),
                         wall[mapsVariant].median() / wall[0].median(), "x", "frames alternated");
            // The last timed frame was the depth map variant, so one frame is drawn as the demo
            // would draw it before the application is asked which way it took.
            apply(1);
            timeFrame(app);
            if (app.shadowDrawnWithMaps)
                report.text("   shadows on (as the demo draws them here) shades them from depth maps in the lit pass");
            else
                report.text(format("   shadows on (as the demo draws them here) darkens %s",
                                   app.shadowDarkenedInOnePass ? "in one pass" : "by drawing the receivers again"));
            // Drawn once more for the same reason: the map and caster counts below are to describe
            // this variant's frame.
            apply(mapsVariant);
            timeFrame(app);
            report.value(format("depth maps %s", where.c_str()), double(app.shadowMaps.mapCount()), "maps",
                         format("%.2f Mtexels, %d caster triangles (%d vertices) of %d objects%s",
                                double(app.shadowMaps.texelCount()) / 1e6, app.shadowCasters.triangleCount(),
                                app.shadowCasters.vertexCount(), app.shadowCasterObjects.size(),
                                app.shadowDrawnWithMaps ? "" : "; not fitted: stencil volumes"));
            splitPasses(app, where + ", depth maps", options.frames, report);
            // Receivers drawn again, maps off. The splits that follow cover the demo's own choice,
            // the stencil volumes (15), one pass (9) and one pass with uniforms (14).
            apply(8);
            splitPasses(app, where + ", receivers drawn again", options.frames, report);
            // Sets up the split a few lines down; the ratios in between only read samples already
            // taken.
            apply(1);
            // Variant 11 is variant 15 with the clipping of sides off, so a ratio below 1 is what
            // the clipping saves. The next two ratios do the same for the silhouette corners (12)
            // and for both together (13).
            report.value(format("ratio stencil volumes / every side sent %s", where.c_str()),
                         wall[stencilVariant].median() / wall[11].median(), "x", "frames alternated");
            report.value(format("ratio stencil volumes / every silhouette corner kept %s", where.c_str()),
                         wall[stencilVariant].median() / wall[12].median(), "x", "frames alternated");
            report.value(format("ratio stencil volumes / every side sent and every corner kept %s", where.c_str()),
                         wall[stencilVariant].median() / wall[13].median(), "x", "frames alternated");
            splitPasses(app, where, options.frames, report);
            apply(stencilVariant);
            splitPasses(app, where + ", stencil volumes", options.frames, report);
            apply(9);
            splitPasses(app, where + ", one pass", options.frames, report);
            apply(14);
            splitPasses(app, where + ", one pass, colours as uniforms", options.frames, report);

            // From here on the pictures count, not the times. The reference passes give the frame
            // that most of the later ones are measured against.
            apply(2);
            const std::vector<unsigned char> reference = drawAndRead(app);
            apply(3);
            const std::vector<unsigned char> noRails = drawAndRead(app);
            apply(7);
            const std::vector<unsigned char> everyObject = drawAndRead(app);
            apply(1);
            const std::vector<unsigned char> fast = drawAndRead(app);
            apply(stencilVariant);
            const std::vector<unsigned char> stencilFast = drawAndRead(app);
            apply(8);
            const std::vector<unsigned char> drawnAgain = drawAndRead(app);
            // Read before variant 9 is drawn, so that the count belongs to the frame in which the
            // receivers were drawn again.
            const int skipped = app.shadowObjectsSkipped;
            apply(9);
            const std::vector<unsigned char> onePass = drawAndRead(app);
            apply(14);
            const std::vector<unsigned char> onePassUniforms = drawAndRead(app);
            std::vector<unsigned char> image;
            // Turns counts into percentages: at 640 x 480 there are 307200 pixels, so the 0.5 %
            // limit used below allows 1536 of them.
            const double pixels = double(size_t(size.w) * size_t(size.h));
            apply(4);
            const std::vector<unsigned char> everyVolume = drawAndRead(app);
            const size_t everyDiffers = differingPixels(reference, everyVolume, image);
            report.value(format("pixels differing from the reference %s, slivers too", where.c_str()),
                         100.0 * double(everyDiffers) / pixels, "%", format("%zu pixels", everyDiffers));
            report.value(format("objects the darkening pass leaves out %s", where.c_str()), double(skipped),
                         "objects", format("of %d in view", app.visibleObjects.size()));
            // Variants 7 and 8 differ only in whether objects other than receivers are darkened
            // too. Leaving those out must not change the picture, hence a limit of 0 pixels.
            const size_t objectsDiffer = differingPixels(everyObject, drawnAgain, image);
            report.value(format("pixels differing from every object darkened %s", where.c_str()),
                         double(objectsDiffer), "pixels", "the same picture", Budget::atMost(0));
            // Variant 3 also uses the fast passes, so this figure holds their differences from the
            // reference as well as the missing shadows of the rails.
            const size_t railsDiffer = differingPixels(reference, noRails, image);
            report.value(format("pixels differing from the reference %s, rails cast none", where.c_str()),
                         100.0 * double(railsDiffer) / pixels, "%", format("%zu pixels", railsDiffer));
            apply(5);
            const std::vector<unsigned char> leftOut = drawAndRead(app);
            // Compared with the stencil volumes and not with the reference, so that only the
            // covered hulls make the difference.
            const size_t leftOutDiffers = differingPixels(stencilFast, leftOut, image);
            report.value(format("pixels differing, covered hulls left out or not %s", where.c_str()),
                         100.0 * double(leftOutDiffers) / pixels, "%",
                         format("%zu pixels, %d hulls left out", leftOutDiffers, app.shadowHullsLeftOut));
            const size_t againDiffers = differingPixels(drawnAgain, onePass, image);
            report.value(format("pixels differing, darkened in one pass or drawn again %s", where.c_str()),
                         100.0 * double(againDiffers) / pixels, "%", format("%zu pixels", againDiffers));
            // How the colours are passed is the only difference between 14 and 9, so the limit is
            // again 0.
            const size_t uniformsDiffer = differingPixels(onePassUniforms, onePass, image);
            report.value(format("pixels differing, one pass with colours as attributes or uniforms %s", where.c_str()),
                         double(uniformsDiffer), "pixels", "the same picture", Budget::atMost(0));
            apply(6);
            const std::vector<unsigned char> uncut = drawAndRead(app);
            const size_t uncutDiffers = differingPixels(uncut, stencilFast, image);
            report.value(format("pixels differing, volumes cut at the floor or not %s", where.c_str()),
                         100.0 * double(uncutDiffers) / pixels, "%", format("%zu pixels", uncutDiffers));
            apply(10);
            const std::vector<unsigned char> mergedAgain = drawAndRead(app);
            // Taken right after variant 10's frame, before another draw can change it.
            const int objectsMerged = app.shadowObjectsMerged;
            const size_t perHullDiffers = differingPixels(stencilFast, mergedAgain, image);
            report.value(format("pixels differing, hulls merged or not %s", where.c_str()),
                         100.0 * double(perHullDiffers) / pixels, "%",
                         format("%zu pixels, %d objects merged", perHullDiffers, objectsMerged));
            apply(11);
            const std::vector<unsigned char> everySide = drawAndRead(app);
            // The number of sides with clipping off, which is the total for the note "n of m sides
            // not sent".
            const int sidesKept = app.shadowBatch.quadCount();
            apply(stencilVariant);
            // The picture is dropped; the frame is drawn so that clippedCount describes the
            // clipped variant, not variant 11.
            drawAndRead(app);
            const int sidesClipped = app.shadowBatch.clippedCount();
            // A side outside the view can't touch a pixel, so leaving it out has to give an
            // identical picture.
            const size_t everySideDiffers = differingPixels(stencilFast, everySide, image);
            report.value(format("pixels differing, sides outside the view sent or not %s", where.c_str()),
                         double(everySideDiffers), "pixels",
                         format("%d of %d sides not sent", sidesClipped, sidesKept), Budget::atMost(0));
            apply(12);
            const std::vector<unsigned char> everyCorner = drawAndRead(app);
            // Variant 12's count, kept because the redraw below replaces it with the count for the
            // shortened silhouettes, which the note prints first.
            const int sidesBefore = app.shadowBatch.quadCount();
            apply(stencilVariant);
            drawAndRead(app);
            const size_t everyCornerDiffers = differingPixels(stencilFast, everyCorner, image);
            report.value(format("pixels differing, every silhouette corner kept or not %s", where.c_str()),
                         100.0 * double(everyCornerDiffers) / pixels, "%",
                         format("%zu pixels; %d sides, %d with every corner", everyCornerDiffers,
                                app.shadowBatch.quadCount(), sidesBefore));
            // This comparison and the one for the depth maps have images of their own, because
            // image is overwritten by each comparison and all three are saved below.
            std::vector<unsigned char> stencilImage;
            const size_t stencilDiffers = differingPixels(reference, stencilFast, stencilImage);
            report.value(format("pixels differing from the reference %s, stencil volumes", where.c_str()),
                         100.0 * double(stencilDiffers) / pixels, "%", format("%zu pixels", stencilDiffers),
                         Budget::atMost(0.5));
            apply(mapsVariant);
            std::vector<unsigned char> mapsImage;
            const size_t mapsDiffers = differingPixels(reference, drawAndRead(app), mapsImage);
            report.value(format("pixels differing from the reference %s, depth maps", where.c_str()),
                         100.0 * double(mapsDiffers) / pixels, "%", format("%zu pixels", mapsDiffers),
                         Budget::atMost(0.5));
            // Has to remain the last comparison that writes image, since image is saved below as
            // the difference of the demo's own shadows.
            const size_t differing = differingPixels(reference, fast, image);
            report.value(format("pixels differing from the reference %s", where.c_str()),
                         100.0 * double(differing) / pixels, "%", format("%zu pixels", differing), Budget::atMost(0.5));
            // With an empty directory name no pictures are written; the figures are reported
            // either way.
            if (!options.imageDir.empty()) {
                savePng(format("%s/shadow_difference_stencil_%dx%d_mode%d.png", options.imageDir.c_str(), size.w,
                               size.h, mode),
                        stencilImage, size.w, size.h);
                savePng(format("%s/shadow_difference_maps_%dx%d_mode%d.png", options.imageDir.c_str(), size.w,
                               size.h, mode),
                        mapsImage, size.w, size.h);
                savePng(format("%s/shadow_difference_%dx%d_mode%d.png", options.imageDir.c_str(), size.w, size.h, mode),
                        image, size.w, size.h);
                savePng(format("%s/shadow_frame_%dx%d_mode%d.png", options.imageDir.c_str(), size.w, size.h, mode),
                        fast, size.w, size.h);
            }
        }
    }
    // Gives the static objects exactly the flags saved at the start, whichever variant was applied
    // last.
    railsCast(true);
    // From here to shadowStraightensSilhouettes the switches get fixed values, the same as set's
    // defaults, not values saved on entry. Only the maps, shadows and fast passes go back to what
    // the caller had.
    shadowSkipsSlivers = true;
    shadowDropsCoveredHulls = false;
    shadowCutsAtFloor = true;
    shadowDarkensReceiversOnly = true;
    shadowDarkensInOnePass = true;
    app.shadowDarkening.colourAsUniforms = false;
    shadowOnePassWhereItCosts = false;
    shadowMergesHulls = false;
    shadowClipsSides = true;
    shadowStraightensSilhouettes = true;
    shadowUsesDepthMaps = savedMaps;
    app.shadowsEnabled = savedShadows;
    shadowPassesFast = savedFast;
    // Also fixed: later measurements start from mode 2 at 640 x 480, whatever was set before this
    // one.
    renderMode = 2;
    resizeWindow(app, 640, 480);
}
