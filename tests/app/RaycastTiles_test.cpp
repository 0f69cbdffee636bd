// The screenshot's tile lists against the bounds test they stand in for:
// every box that the ray of a pixel touches must be in that pixel's list,
// in list order, over views in perspective and orthographic projection,
// turned cameras and boxes beside, behind and around the eye.
#include <LinearMath/btAabbUtil2.h>
#include <LinearMath/btQuaternion.h>
#include <LinearMath/btTransform.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/RaycastTiles.h"

namespace {

struct ViewCase {
    const char* name;
    bool ortho;
    btQuaternion turn;  // of the camera
    btVector3 eye;
    float extent;  // half the image's height at the far plane (perspective) or at the eye (ortho)
};

RaycastTiles::View viewOf(const ViewCase& c, int width, int height) {
    RaycastTiles::View view;
    const btMatrix3x3 basis(c.turn);
    view.ortho = c.ortho;
    view.eye = c.eye;
    view.axisX = basis.getColumn(0);
    view.axisY = basis.getColumn(1);
    view.axisZ = basis.getColumn(2);
    view.farPlane = 1000;
    view.width = width;
    view.height = height;
    view.stepX = (float(width) / float(height)) * c.extent / float(width);
    view.stepY = c.extent / float(height);
    return view;
}

// The ray of pixel (k, r), made as the screenshot makes it.
void rayOf(const RaycastTiles::View& view, int k, int r, btVector3& from, btVector3& to) {
    const float u = (float(view.width) / 2 - float(k)) * view.stepX;
    const float v = (float(r) - float(view.height) / 2) * view.stepY;
    if (view.ortho) {
        from = view.eye - view.farPlane * view.axisZ + u * view.axisX + v * view.axisY;
        to = from + 2 * view.farPlane * view.axisZ;
    } else {
        from = view.eye;
        to = view.eye + u * view.axisX + v * view.axisY + view.farPlane * view.axisZ;
    }
}

// Boxes spread around the eye's line of sight: near and far, beside the
// view, one around the eye, one behind it, the ground, small and long ones.
std::vector<RaycastTiles::Box> boxesAround(const ViewCase& c) {
    const btMatrix3x3 basis(c.turn);
    std::vector<RaycastTiles::Box> boxes;
    auto add = [&](const btVector3& inCamera, const btVector3& half) {
        const btVector3 centre = c.eye + basis * inCamera;
        boxes.push_back({true, centre - half, centre + half});
    };
    unsigned seed = 7;
    auto random = [&seed](float low, float high) {
        seed = seed * 1103515245u + 12345u;
        return low + (high - low) * float((seed >> 8) & 0xffff) / 65535.0f;
    };
    for (int i = 0; i < 60; ++i) {
        const float depth = random(2, 400);
        add(btVector3(random(-0.6f, 0.6f) * depth, random(-0.45f, 0.45f) * depth, depth),
            btVector3(random(0.05f, 3), random(0.05f, 3), random(0.05f, 3)));
    }
    add(btVector3(0, 0, 0), btVector3(1, 1, 1));            // around the eye
    add(btVector3(0.3f, 0.2f, 1.5f), btVector3(1, 1, 1));   // straddles the eye plane's margin
    add(btVector3(0, 0, -30), btVector3(2, 2, 2));          // behind
    add(btVector3(0, 0, 1400), btVector3(5, 5, 5));         // past the far plane
    boxes.push_back({true, btVector3(-1000, -40, -1000), btVector3(1000, 0, 1000)});  // the ground
    boxes.push_back({true, btVector3(-2, 0, -500) + c.eye, btVector3(2, 1, 500) + c.eye});  // a rail
    boxes.push_back({false, btVector3(0, 0, 0), btVector3(0, 0, 0)});  // no proxy: never a candidate
    return boxes;
}

const ViewCase viewCases[] = {
    {"perspective, level", false, btQuaternion::getIdentity(), btVector3(0, 5, -10), 577},
    {"perspective, turned and pitched", false, btQuaternion(btVector3(0, 1, 0), 2.4f) * btQuaternion(btVector3(1, 0, 0), 0.3f),
     btVector3(40, 12, -7), 577},
    {"perspective, wide", false, btQuaternion(btVector3(1, 1, 0).normalized(), 0.9f), btVector3(-3, 2, 1), 1500},
    {"orthographic", true, btQuaternion(btVector3(0, 1, 0), -0.7f) * btQuaternion(btVector3(1, 0, 0), 0.5f),
     btVector3(5, 10, 5), 12},
};

class RaycastTilesTest : public testing::TestWithParam<ViewCase> {};

}  // namespace

TEST_P(RaycastTilesTest, EveryBoxARayTouchesIsInItsTileInListOrder) {
    const int width = 256, height = 192;
    const RaycastTiles::View view = viewOf(GetParam(), width, height);
    const std::vector<RaycastTiles::Box> boxes = boxesAround(GetParam());
    RaycastTiles tiles;
    tiles.build(view, boxes);
    long touched = 0, listed = 0;
    for (int r = 0; r < height; ++r)
        for (int k = 0; k < width; ++k) {
            int count = 0;
            const int* candidates = tiles.candidates(k, r, count);
            std::vector<bool> inList(boxes.size(), false);
            for (int c = 0; c < count; ++c) {
                ASSERT_TRUE(c == 0 || candidates[c - 1] < candidates[c]) << "not in list order";
                ASSERT_TRUE(boxes[size_t(candidates[c])].present);
                inList[size_t(candidates[c])] = true;
            }
            listed += count;
            btVector3 from, to;
            rayOf(view, k, r, from, to);
            for (size_t i = 0; i < boxes.size(); ++i) {
                btScalar lambda = 1;
                btVector3 normal;
                if (!boxes[i].present || !btRayAabb(from, to, boxes[i].min, boxes[i].max, lambda, normal)) continue;
                ++touched;
                ASSERT_TRUE(inList[i]) << "pixel " << k << ", " << r << ": box " << i << " left out";
            }
        }
    // The lists leave out most boxes a ray does not touch.
    EXPECT_GT(touched, 0);
    EXPECT_LT(listed, long(boxes.size()) * width * height / 4);
}

INSTANTIATE_TEST_SUITE_P(Views, RaycastTilesTest, testing::ValuesIn(viewCases),
                         [](const testing::TestParamInfo<ViewCase>& info) { return std::to_string(info.index); });

// A box the rays cannot reach (behind the eye, past the far plane, beside
// the image) is in no list; one around the eye is in every list.
TEST(RaycastTiles, UnreachableBoxesAreInNoListAndTheEyesBoxInAll) {
    const ViewCase c = viewCases[0];
    const RaycastTiles::View view = viewOf(c, 256, 192);
    const btVector3 e = c.eye;
    const std::vector<RaycastTiles::Box> boxes = {
        {true, e + btVector3(-1, -1, -31), e + btVector3(1, 1, -29)},      // behind
        {true, e + btVector3(-5, -5, 1395), e + btVector3(5, 5, 1405)},    // past the far plane
        {true, e + btVector3(900, -1, 99), e + btVector3(902, 1, 101)},    // far to the side
        {true, e + btVector3(-1, -1, -1), e + btVector3(1, 1, 1)},         // around the eye
        {true, e + btVector3(-0.5f, -0.5f, 99), e + btVector3(0.5f, 0.5f, 101)},  // small, in the middle
    };
    RaycastTiles tiles;
    tiles.build(view, boxes);
    EXPECT_EQ(tiles.everywhereCount(), 1);
    int withMiddle = 0;
    for (int r = 0; r < 192; r += RaycastTiles::tileSize)
        for (int k = 0; k < 256; k += RaycastTiles::tileSize) {
            int count = 0;
            const int* candidates = tiles.candidates(k, r, count);
            ASSERT_GE(count, 1);
            EXPECT_EQ(candidates[0], 3);
            for (int i = 1; i < count; ++i) EXPECT_EQ(candidates[i], 4);
            withMiddle += count > 1;
        }
    EXPECT_GE(withMiddle, 1);
    EXPECT_LE(withMiddle, 4);
}

// A view the projection cannot place boxes in (no depth axis, an eye off
// to infinity) puts every box in every list rather than losing one.
TEST(RaycastTiles, ABoxThatCannotBePlacedIsInEveryList) {
    struct Broken {
        const char* name;
        void (*spoil)(RaycastTiles::View&);
    } broken[] = {
        {"no depth axis", [](RaycastTiles::View& v) { v.axisZ = btVector3(0, 0, 0); }},
        {"eye at infinity", [](RaycastTiles::View& v) { v.eye = btVector3(HUGE_VALF, 0, 0); }},
        {"no pixel step", [](RaycastTiles::View& v) { v.stepX = 0; }},
    };
    for (const Broken& b : broken) {
        SCOPED_TRACE(b.name);
        RaycastTiles::View view = viewOf(viewCases[0], 256, 192);
        b.spoil(view);
        const std::vector<RaycastTiles::Box> boxes = {{true, btVector3(-1, 4, 90), btVector3(1, 6, 92)},
                                                      {true, btVector3(30, 4, 90), btVector3(31, 6, 92)}};
        RaycastTiles tiles;
        tiles.build(view, boxes);
        for (int r = 0; r < 192; r += RaycastTiles::tileSize)
            for (int k = 0; k < 256; k += RaycastTiles::tileSize) {
                int count = 0;
                tiles.candidates(k, r, count);
                EXPECT_EQ(count, 2);
            }
    }
}
