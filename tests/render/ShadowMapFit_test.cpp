// Where a directional light's depth maps lie and how finely they sample:
// where world points land in their maps, that the texels on the floor are no
// larger than the view asks for, how casters are shared among maps, and that
// bad input gives no map rather than a huge or undefined one.
#include "render/ShadowMapFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

const btVector3 light(1000, -2000, 1000);
const btScalar nan = std::numeric_limits<btScalar>::quiet_NaN();
const btScalar inf = std::numeric_limits<btScalar>::infinity();

struct Box {
    btVector3 lo, hi;
};

// A crate of side 1.5 standing on the floor (y = 0) at (x, z).
Box crate(btScalar x, btScalar z) {
    return {btVector3(x - 0.75f, 0, z - 0.75f), btVector3(x + 0.75f, 1.5f, z + 0.75f)};
}

// The box a caster's shadow can show in: the box and its sweep along the
// light down to the floor.
Box sweptToFloor(const Box& b) {
    const btVector3 shift = light * (b.hi.y() / -light.y());
    Box s{b.lo, b.hi};
    s.lo.setMin(b.lo + shift);
    s.hi.setMax(b.hi + shift);
    s.lo.setY(0);
    return s;
}

ShadowMapView perspective(const btVector3& eye, int height = 480) {
    ShadowMapView v;
    v.eye = eye;
    v.viewportHeight = height;
    v.fieldOfView = 60;
    return v;
}

// The matrix m (column-major) applied to the point p.
btVector4 apply(const float* m, const btVector3& p) {
    btVector4 r;
    for (int row = 0; row < 4; ++row) r[row] = m[row] * p.x() + m[4 + row] * p.y() + m[8 + row] * p.z() + m[12 + row];
    return r;
}

// Window pixels per world unit where the shadow box is nearest to the eye.
btScalar pixelsPerUnit(const ShadowMapView& v, const Box& shadow) {
    if (v.ortho) return v.viewportHeight / v.orthoHeight;
    btVector3 p = v.eye;
    p.setMax(shadow.lo);
    p.setMin(shadow.hi);
    const btScalar d = std::max(p.distance(v.eye), v.nearPlane);
    return v.viewportHeight / (2 * std::tan(v.fieldOfView * SIMD_PI / 360) * d);
}

struct Fit {
    ShadowMapFit fit;
    std::vector<Box> boxes, shadows;
    bool ok = false;

    // Shadow boxes swept to the floor unless given.
    Fit(const ShadowMapView& view, const std::vector<Box>& casters, int maxSize = 2048, int maxMaps = 4,
        const std::vector<Box>& givenShadows = {}) {
        fit.begin(light, view, maxSize, maxMaps, 1.5f);
        for (const Box& b : casters) {
            boxes.push_back(b);
            shadows.push_back(givenShadows.empty() ? sweptToFloor(b) : givenShadows[boxes.size() - 1]);
            fit.addCaster(b.lo, b.hi, shadows.back().lo, shadows.back().hi);
        }
        ok = fit.finish();
    }
};

std::vector<btVector3> cornersAndCentre(const Box& b) {
    std::vector<btVector3> points;
    for (int i = 0; i < 8; ++i)
        points.emplace_back(i & 1 ? b.hi.x() : b.lo.x(), i & 2 ? b.hi.y() : b.lo.y(), i & 4 ? b.hi.z() : b.lo.z());
    points.push_back((b.lo + b.hi) / 2);
    return points;
}

// A point of every caster lands inside its map, in front of the floor it
// shadows at the same texel, and further along the light means deeper.
TEST(ShadowMapFit, CasterPointsLandInTheirMapWithTheirShadowsBehind) {
    const struct {
        const char* name;
        ShadowMapView view;
        std::vector<Box> casters;
    } cases[] = {
        {"one crate near the eye", perspective(btVector3(0, 4, -8)), {crate(0, 0)}},
        {"crates near and far", perspective(btVector3(0, 4, -8)), {crate(0, 0), crate(3, 12), crate(-6, 25)}},
        {"a raised plank and a far rail",
         perspective(btVector3(5, 3, -5), 960),
         {{btVector3(-2, 2, -1), btVector3(2, 2.2f, 1)}, {btVector3(-60, 0, 100), btVector3(60, 0.3f, 101)}}},
        {"ortho",
         [] {
             ShadowMapView v;
             v.eye = btVector3(0, 10, -10);
             v.viewportHeight = 480;
             v.ortho = true;
             v.orthoHeight = 20;
             return v;
         }(),
         {crate(0, 0), crate(4, 4)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fit f(c.view, c.casters);
        ASSERT_TRUE(f.ok);
        ASSERT_GE(f.fit.mapCount(), 1);
        for (size_t i = 0; i < c.casters.size(); ++i) {
            SCOPED_TRACE(i);
            const int k = f.fit.mapOf(int(i));
            ASSERT_GE(k, 0);
            ASSERT_LT(k, f.fit.mapCount());
            const ShadowMapCascade& m = f.fit.map(k);
            EXPECT_GE(m.width, 2);
            EXPECT_GE(m.height, 2);
            for (const btVector3& p : cornersAndCentre(c.casters[i])) {
                const btVector4 t = apply(m.textureMatrix, p), clip = apply(m.lightMatrix, p);
                EXPECT_EQ(t.w(), 1);
                for (int a = 0; a < 3; ++a) {
                    EXPECT_NEAR(t[a], 0.5f * clip[a] + 0.5f, 1e-5f);
                    EXPECT_GT(t[a], 0);
                    EXPECT_LT(t[a], 1);
                }
                // Half a texel of margin at least: the outline's edge texels lie wholly in the map.
                EXPECT_GE(t.x() * m.width, 0.5f - 1e-3f);
                EXPECT_LE(t.x() * m.width, m.width - 0.5f + 1e-3f);
                EXPECT_GE(t.y() * m.height, 0.5f - 1e-3f);
                EXPECT_LE(t.y() * m.height, m.height - 0.5f + 1e-3f);
                // Along the light: the same texel, deeper.
                const btVector3 deeper = p + f.fit.lightAxisZ() * 0.01f;
                const btVector4 td = apply(m.textureMatrix, deeper);
                EXPECT_NEAR(td.x(), t.x(), 1e-5f);
                EXPECT_NEAR(td.y(), t.y(), 1e-5f);
                EXPECT_GT(td.z(), t.z());
                // Its shadow on the floor: the same texel, beyond the caster.
                if (p.y() > 0.1f) {
                    const btVector3 floor = p + light * (p.y() / -light.y());
                    const btVector4 tf = apply(m.textureMatrix, floor);
                    EXPECT_NEAR(tf.x() * m.width, t.x() * m.width, 1e-3f);
                    EXPECT_NEAR(tf.y() * m.height, t.y() * m.height, 1e-3f);
                    EXPECT_GT(tf.z(), t.z());
                }
            }
        }
    }
}

// On the floor, one texel step along either map axis moves no more than
// 1 / texelsPerPixel window pixels where the shadow is nearest to the eye,
// and no less (texels finer than asked for cost clearing time).
TEST(ShadowMapFit, FloorTexelsAreAsSmallAsTheViewNeeds) {
    ShadowMapView ortho;
    ortho.eye = btVector3(0, 20, -20);
    ortho.viewportHeight = 960;
    ortho.ortho = true;
    ortho.orthoHeight = 30;
    // The eye inside the caster's shadow box: the near plane bounds the need.
    ShadowMapView nearPlaneOnly = perspective(btVector3(0, 0.05f, 0));
    nearPlaneOnly.nearPlane = 0.5f;
    const struct {
        const char* name;
        ShadowMapView view;
        Box caster;
        btScalar texelsPerPixel;
        btVector3 light;
    } cases[] = {
        {"crate under the eye", perspective(btVector3(0, 4, -8)), crate(0, 0), 1.5f, light},
        {"crate at 30 units", perspective(btVector3(0, 4, -8), 960), crate(2, 22), 1.5f, light},
        {"rail at the horizon",
         perspective(btVector3(0, 4, -8)),
         {btVector3(-60, 0, 120), btVector3(60, 0.3f, 121)},
         1,
         light},
        {"eye within the near plane of the shadow",
         nearPlaneOnly,
         {btVector3(-0.1f, 0, -0.1f), btVector3(0.1f, 0.1f, 0.1f)},
         1,
         light},
        {"ortho", ortho, crate(0, 5), 2, light},
        {"steeper light", perspective(btVector3(0, 4, -8)), crate(0, 0), 1.5f, btVector3(200, -2000, -300)},
        {"vertical light", perspective(btVector3(0, 4, -8)), crate(0, 0), 1.5f, btVector3(0, -1, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShadowMapFit fit;
        fit.begin(c.light, c.view, 4096, 4, c.texelsPerPixel);
        const btVector3 shift = c.light * (c.caster.hi.y() / -c.light.y());
        Box shadow = c.caster;
        shadow.lo.setMin(c.caster.lo + shift);
        shadow.hi.setMax(c.caster.hi + shift);
        shadow.lo.setY(0);
        fit.addCaster(c.caster.lo, c.caster.hi, shadow.lo, shadow.hi);
        ASSERT_TRUE(fit.finish());
        ASSERT_EQ(fit.mapCount(), 1);
        const ShadowMapCascade& m = fit.map(0);
        const btScalar asked = 1 / (c.texelsPerPixel * pixelsPerUnit(c.view, shadow));
        // Texel steps (du, dv) from floor steps (dx, dz) at y = 0, inverted.
        const float* t = m.textureMatrix;
        const btScalar a = t[0] * m.width, b = t[8] * m.width, cc = t[1] * m.height, d = t[9] * m.height;
        const btScalar det = a * d - b * cc;
        const btVector3 stepU(d / det, 0, -cc / det), stepV(-b / det, 0, a / det);
        // Level light axes make the floor's texels squares of the size asked for.
        EXPECT_NEAR(stepU.length(), asked, asked * 1e-3f);
        EXPECT_NEAR(stepV.length(), asked, asked * 1e-3f);
        EXPECT_NEAR(stepU.dot(stepV), 0, asked * asked * 1e-3f);
        EXPECT_NEAR(m.texelSize, asked, asked * 1e-3f);
        EXPECT_LE(m.width, 4096);
        EXPECT_LE(m.height, 4096);
    }
}

// How casters are shared out: by need, within maxSize, at most maxMaps, and
// a caster that fits inside a finer map's outline joins it.
TEST(ShadowMapFit, CastersAreSharedAmongFewSmallMaps) {
    const ShadowMapView view = perspective(btVector3(0, 4, -8));
    // The crate's shadow under the eye needs texels far finer than the rail's
    // on the horizon.
    const Box nearCrate = crate(0, 0);
    const btVector3 upLight = btVector3(0, 0.75f, 0) - light.normalized() * 200;
    const Box highUpLight = {upLight - btVector3(0.1f, 0.1f, 0.1f), upLight + btVector3(0.1f, 0.1f, 0.1f)};
    const Box wideFarRail = {btVector3(-40, 0, 150), btVector3(40, 0.3f, 151)};
    const struct {
        const char* name;
        std::vector<Box> casters;
        int maxSize, maxMaps;
        bool ok;
        int maps;
        std::vector<int> mapOf;
        std::vector<Box> shadows = {};  // empty: swept to the floor
    } cases[] = {
        {"near and far apart: one map would exceed maxSize", {nearCrate, wideFarRail}, 1024, 4, true, 2, {0, 1}},
        {"the same with one map allowed", {nearCrate, wideFarRail}, 1024, 1, false, 0, {-1, -1}},
        {"a coarse caster inside the fine one's outline joins it",
         {crate(0, 0), crate(0.2f, 0.1f)},
         1024,
         4,
         true,
         1,
         {0, 0}},
        // Coarser than the rail (its shadow cut short high up, far from the
        // eye) but inside the crate's outline.
        {"a coarse caster inside an earlier map's outline joins it",
         {nearCrate, wideFarRail, highUpLight},
         1024,
         4,
         true,
         2,
         {0, 1, 0},
         {nearCrate, sweptToFloor(wideFarRail), highUpLight}},
        {"finest first, whatever the order given", {wideFarRail, nearCrate}, 1024, 4, true, 2, {1, 0}},
        // Two crates of the same need far apart: two small maps cost less
        // than one covering both; with one map allowed, one large map.
        {"far apart at the same need", {crate(-6, 6), crate(6, 6)}, 2048, 4, true, 2, {0, 1}},
        // Each pair joins the map nearer to it, not the last one made.
        {"two pairs far apart", {crate(-6, 6), crate(6, 6), crate(-8, 6), crate(8, 6)}, 2048, 4, true, 2, {0, 1, 0, 1}},
        {"far apart at the same need, one map", {crate(-6, 6), crate(6, 6)}, 2048, 1, true, 1, {0, 0}},
        {"a caster alone too large for maxSize",
         {{btVector3(-50, 0, -50), btVector3(50, 1, 50)}},
         1024,
         4,
         false,
         0,
         {-1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fit f(view, c.casters, c.maxSize, c.maxMaps, c.shadows);
        EXPECT_EQ(f.ok, c.ok);
        EXPECT_EQ(f.fit.mapCount(), c.maps);
        for (size_t i = 0; i < c.casters.size(); ++i) EXPECT_EQ(f.fit.mapOf(int(i)), c.mapOf[i]) << i;
        for (int k = 0; k < f.fit.mapCount(); ++k) {
            EXPECT_LE(f.fit.map(k).width, c.maxSize);
            EXPECT_LE(f.fit.map(k).height, c.maxSize);
        }
        // Every caster samples at least as finely as it needs in the map it joined.
        if (!f.ok) continue;
        for (size_t i = 0; i < c.casters.size(); ++i)
            EXPECT_LE(f.fit.map(f.fit.mapOf(int(i))).texelSize,
                      1 / (1.5f * pixelsPerUnit(view, f.shadows[i])) * 1.0001f);
    }
}

// Bad input never gives a huge or undefined map: either it is refused
// (false, no map) or the caster that cannot show goes into no map.
TEST(ShadowMapFit, BadInputGivesNoMapOrIsLeftOut) {
    const ShadowMapView view = perspective(btVector3(0, 4, -8));
    ShadowMapView insideAtZeroNear = perspective(btVector3(0, 0.5f, 0));
    insideAtZeroNear.nearPlane = 0;
    ShadowMapView noViewport = view;
    noViewport.viewportHeight = 0;
    ShadowMapView flatFov = view;
    flatFov.fieldOfView = 180;
    ShadowMapView nanEye = view;
    nanEye.eye.setX(nan);
    ShadowMapView flatOrtho = view;
    flatOrtho.ortho = true;
    flatOrtho.orthoHeight = 0;
    const Box good = crate(0, 0);
    const struct {
        const char* name;
        ShadowMapView view;
        btVector3 light;
        Box caster, shadow;
        int maxSize, maxMaps;
        bool ok;
        int maps, badMap;  // the bad caster's map; a good crate is added after it unless told
        btScalar texelsPerPixel = 1.5f;
        bool withCrate = true;
    } cases[] = {
        {"NaN box", view, light, {btVector3(nan, 0, 0), btVector3(1, 1, 1)}, good, 2048, 4, false, 0, -1},
        {"NaN shadow box", view, light, good, {btVector3(0, 0, 0), btVector3(1, nan, 1)}, 2048, 4, false, 0, -1},
        {"infinite box", view, light, {btVector3(0, 0, 0), btVector3(inf, 1, 1)}, good, 2048, 4, false, 0, -1},
        {"huge box", view, light, {btVector3(-1e30f, 0, 0), btVector3(1e30f, 1, 1)}, good, 2048, 4, false, 0, -1},
        {"empty box", view, light, {btVector3(1, 1, 1), btVector3(0, 0, 0)}, good, 2048, 4, true, 1, -1},
        {"empty shadow box", view, light, good, {btVector3(1, 1, 1), btVector3(0, 0, 0)}, 2048, 4, true, 1, -1},
        {"eye in the shadow at near plane 0", insideAtZeroNear, light, good, sweptToFloor(good), 2048, 4, false, 0, -1},
        {"no viewport", noViewport, light, good, sweptToFloor(good), 2048, 4, true, 0, -1},
        {"field of view 180", flatFov, light, good, sweptToFloor(good), 2048, 4, false, 0, -1},
        {"NaN eye", nanEye, light, good, sweptToFloor(good), 2048, 4, false, 0, -1},
        {"ortho of height 0", flatOrtho, light, good, sweptToFloor(good), 2048, 4, false, 0, -1},
        {"no light", view, btVector3(0, 0, 0), good, sweptToFloor(good), 2048, 4, false, 0, -1},
        {"NaN light", view, btVector3(nan, -1, 0), good, sweptToFloor(good), 2048, 4, false, 0, -1},
        {"maxSize 0", view, light, good, sweptToFloor(good), 0, 4, false, 0, -1},
        {"no maps allowed", view, light, good, sweptToFloor(good), 2048, 0, false, 0, -1},
        {"no texels per pixel", view, light, good, sweptToFloor(good), 2048, 4, false, 0, -1, 0},
        {"NaN texels per pixel", view, light, good, sweptToFloor(good), 2048, 4, false, 0, -1, nan},
        // A point caster fits any map, but its matrices must stay finite.
        {"a point caster at 1e37 texels per pixel",
         view,
         light,
         {btVector3(1, 1, 1), btVector3(1, 1, 1)},
         {btVector3(1, 1, 1), btVector3(1, 1, 1)},
         2048,
         4,
         false,
         0,
         -1,
         1e37f,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShadowMapFit fit;
        fit.begin(c.light, c.view, c.maxSize, c.maxMaps, c.texelsPerPixel);
        EXPECT_EQ(fit.addCaster(c.caster.lo, c.caster.hi, c.shadow.lo, c.shadow.hi), 0);
        const Box goodShadow = sweptToFloor(good);
        if (c.withCrate) {
            EXPECT_EQ(fit.addCaster(good.lo, good.hi, goodShadow.lo, goodShadow.hi), 1);
        }
        EXPECT_EQ(fit.finish(), c.ok);
        EXPECT_EQ(fit.mapCount(), c.maps);
        EXPECT_EQ(fit.mapOf(0), c.badMap);
        EXPECT_EQ(fit.mapOf(1), c.withCrate && c.maps > 0 ? 0 : -1);
        EXPECT_EQ(fit.mapOf(2), -1);
        EXPECT_EQ(fit.mapOf(-1), -1);
        for (int k = 0; k < fit.mapCount(); ++k) {
            EXPECT_LE(fit.map(k).width, std::max(c.maxSize, 0));
            EXPECT_LE(fit.map(k).height, std::max(c.maxSize, 0));
            for (float v : fit.map(k).textureMatrix) EXPECT_TRUE(std::isfinite(v));
        }
    }
}

// The same casters give the same maps bit for bit, also when a fit is used
// again after other casters (begin forgets them).
TEST(ShadowMapFit, SameCastersGiveTheSameMaps) {
    const ShadowMapView view = perspective(btVector3(1, 4, -8));
    std::vector<Box> casters;
    for (int i = 0; i < 20; ++i) casters.push_back(crate(btScalar((i * 7) % 13 - 6), btScalar(10 + i)));
    Fit first(view, casters);
    ASSERT_TRUE(first.ok);

    ShadowMapFit again;
    again.begin(btVector3(1, -1, 0), perspective(btVector3(0, 40, 0)), 64, 1);
    again.addCaster(btVector3(0, 0, 0), btVector3(1, 1, 1), btVector3(0, 0, 0), btVector3(1, 1, 1));
    again.finish();
    again.begin(light, view, 2048, 4);
    for (const Box& b : casters) {
        const Box s = sweptToFloor(b);
        again.addCaster(b.lo, b.hi, s.lo, s.hi);
    }
    ASSERT_TRUE(again.finish());
    ASSERT_EQ(again.mapCount(), first.fit.mapCount());
    for (int k = 0; k < again.mapCount(); ++k) {
        const ShadowMapCascade &a = again.map(k), &b = first.fit.map(k);
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
        EXPECT_EQ(std::memcmp(a.lightMatrix, b.lightMatrix, sizeof a.lightMatrix), 0);
        EXPECT_EQ(std::memcmp(a.textureMatrix, b.textureMatrix, sizeof a.textureMatrix), 0);
    }
    for (int i = 0; i < int(casters.size()); ++i) EXPECT_EQ(again.mapOf(i), first.fit.mapOf(i));
}

}  // namespace
