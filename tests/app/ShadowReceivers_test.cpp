#include "app/ShadowReceivers.h"

#include <gtest/gtest.h>

namespace {

// The volume rectangles are given; the view is a plain perspective from the
// origin looking down -z (near 0.1, 90 degrees), over a 100 x 100 viewport.
void perspective(float m[16]) {
    for (int i = 0; i < 16; ++i) m[i] = 0;
    const float n = 0.1f, f = 1000;
    m[0] = 1;
    m[5] = 1;
    m[10] = -(f + n) / (f - n);
    m[11] = -1;
    m[14] = -2 * f * n / (f - n);
}

class ShadowReceiversTest : public ::testing::Test {
protected:
    void SetUp() override {
        float m[16];
        perspective(m);
        const int viewport[4] = {0, 0, 100, 100};
        receivers.begin(m, viewport, 0.1f, btVector3(0, 0, 0));
    }
    ShadowReceivers receivers;
    const int wholeView[4] = {0, 0, 100, 100};
};

TEST_F(ShadowReceiversTest, NoVolumeNoReceiver) {
    EXPECT_FALSE(receivers.mayReceive(btVector3(-1, -1, -11), btVector3(1, 1, -9)));
}

TEST_F(ShadowReceiversTest, ObjectsUnderOrBesideTheSweptCaster) {
    // A caster 10 ahead, swept 5 straight down.
    receivers.addVolume(wholeView, btVector3(-1, 4, -11), btVector3(1, 5, -9), btVector3(0, -5, 0), true);
    struct Case {
        const char* name;
        btVector3 min, max;
        bool receives;
    } cases[] = {
        {"right under the caster", btVector3(-0.5f, -1, -10.5f), btVector3(0.5f, 0, -9.5f), true},
        {"the caster itself", btVector3(-1, 4, -11), btVector3(1, 5, -9), true},
        {"touching the sweep's end within the slack", btVector3(-1, -1.4f, -11), btVector3(1, -0.6f, -9), true},
        {"beside the sweep", btVector3(3, -1, -11), btVector3(4, 0, -9), false},
        {"below the sweep's end", btVector3(-1, -3, -11), btVector3(1, -2, -9), false},
        {"behind the eye", btVector3(-1, -1, 5), btVector3(1, 0, 6), false},
        {"an empty box", btVector3(1, 1, 1), btVector3(-1, -1, -1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(receivers.mayReceive(c.min, c.max), c.receives);
    }
}

TEST_F(ShadowReceiversTest, ObjectOutsideTheVolumeRectangleReceivesNothing) {
    // The sweep reaches the object, but the volume can mark only the left tenth of the window.
    const int leftTenth[4] = {0, 0, 10, 100};
    receivers.addVolume(leftTenth, btVector3(-1, 4, -11), btVector3(1, 5, -9), btVector3(0, -5, 0), true);
    EXPECT_FALSE(receivers.mayReceive(btVector3(-0.5f, -1, -10.5f), btVector3(0.5f, 0, -9.5f)));
    // Reaching behind the near plane, its window box is unknown: only the sweep decides.
    EXPECT_TRUE(receivers.mayReceive(btVector3(-0.5f, -1, -10.5f), btVector3(0.5f, 0, 1)));
}

TEST_F(ShadowReceiversTest, UnboundedVolumesOrTheEyeInsideOneReachEverythingInTheirRectangle) {
    ShadowReceivers unbounded = receivers;
    unbounded.addVolume(wholeView, btVector3(-1, 4, -11), btVector3(1, 5, -9), btVector3(0, -5, 0), false);
    EXPECT_TRUE(unbounded.mayReceive(btVector3(3, -1, -11), btVector3(4, 0, -9)));
    // The eye (the origin) under a caster: the count is off the bias almost everywhere.
    ShadowReceivers eyeInside = receivers;
    eyeInside.addVolume(wholeView, btVector3(-1, 4, -1), btVector3(1, 5, 1), btVector3(0, -5, 0), true);
    EXPECT_TRUE(eyeInside.mayReceive(btVector3(3, -1, -11), btVector3(4, 0, -9)));
    // Still only inside the rectangle: off to the side of the view nothing is marked.
    EXPECT_FALSE(eyeInside.mayReceive(btVector3(30, -1, -11), btVector3(40, 0, -9)));
    const int empty[4] = {0, 0, 0, 0};
    const int caster = 0, other = 0;
    ShadowReceivers casting = receivers;
    casting.addVolume(wholeView, btVector3(-1, 4, -11), btVector3(1, 5, -9), btVector3(0, -5, 0), true, &caster);
    EXPECT_TRUE(casting.casts(&caster));
    EXPECT_FALSE(casting.casts(&other));
    ShadowReceivers none = receivers;
    none.addVolume(empty, btVector3(-1, 4, -11), btVector3(1, 5, -9), btVector3(0, -5, 0), false);
    none.addVolume(empty, btVector3(-1, 4, -11), btVector3(1, 5, -9), btVector3(0, -5, 0), true, &other);
    EXPECT_EQ(none.volumeCount(), 0);
    EXPECT_FALSE(none.casts(&other));
}

}  // namespace
