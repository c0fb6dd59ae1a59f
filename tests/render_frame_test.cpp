// Frames drawn by Mesa into a hidden 540 × 350 window and read back: where the squares land,
// the pitch wrap, back-face culling of tilted pictures, and the projection set on resize.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "browse/browse_state.h"
#include "platform/window.h"
#include "render/render_frame.h"
#include "render_fixtures.h"
#include "shell/app.h"
#include "support/test_support.h"

using namespace platform;

namespace {

using render_test::Draw;
using render_test::Frame;
using render_test::kHeight;
using render_test::kWidth;
using render_test::Project;

// The GL window and context are made once for the whole suite and stay current; each case starts
// from a default browse state and a freshly applied size, so offsets, tilts or viewports left by
// one case cannot reach the next.
class RenderFrameTest : public ::testing::Test {
  protected:
    // If the window cannot be made, the ASSERT leaves the suite's setup early with dc_ still null,
    // and SetUp then skips every case. The depth check matters to the culling and layering cases,
    // which rely on a real depth buffer.
    static void SetUpTestSuite() {
        dc_ = testing_support::MakeGlWindow("RenderTestClass", kWidth, kHeight);
        ASSERT_NE(dc_, nullptr) << "needs a display";
        GLint depthBits = 0;
        glGetIntegerv(GL_DEPTH_BITS, &depthBits);
        EXPECT_GE(depthBits, 16);
    }

    void SetUp() override {
        if (dc_ == nullptr)
            GTEST_SKIP() << "no GL window";
        // A fresh WM_SIZE is sent because SizeMessageSetsViewportAndAspect leaves the viewport and
        // projection at other sizes.
        g_browseState = BrowseState{};
        // The shell's size handler sets the viewport and the projection.
        WindowProcedure(nullptr, WM_SIZE, 0, MAKELPARAM(kWidth, kHeight));
    }

    static HDC dc_;
};

HDC RenderFrameTest::dc_ = nullptr;

TEST_F(RenderFrameTest, DefaultFrameShowsNineSquaresInTheCross) {
    // Each centre is projected onto the frame. The centre square sits at depth 6 − 1.8 = 4.2 and
    // lands on (270, 175). The first right one, at x 0.9 and z 1.5588, lands near 270 + 0.9 /
    // 4.4412 × 375.3 ≈ 346.
    const Frame frame = Draw();
    const float r = 1.8f;
    struct Centre {
        const char* name;
        float x, y, z;
    };
    // sin 60° equals cos 30°, so s60 and c30 share a value, as do c60 and s30.
    const float s30 = r * 0.5f, c30 = r * 0.8660254f, s60 = r * 0.8660254f, c60 = r * 0.5f;
    const Centre centres[] = {
        {"centre", 0, 0, r},
        {"first below", 0, -s30, c30},
        {"second below", 0, -s60, c60},
        {"first above", 0, s30, c30},
        {"second above", 0, s60, c60},
        {"first right", s30, 0, c30},
        {"second right", s60, 0, c60},
        {"first left", -s30, 0, c30},
        {"second left", -s60, 0, c60},
    };
    for (const Centre& c : centres) {
        int x = 0, y = 0;
        Project(c.x, c.y, c.z, x, y);
        EXPECT_TRUE(frame.Lit(x, y)) << c.name << " at " << x << "," << y;
    }
    // Between the arms and outside the cross there is only the black background.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{5, 5},
                                                               {534, 344},
                                                               {200, 100},
                                                               {340, 250},
                                                               {200, 250},
                                                               {340, 100},
                                                               {270, 5},
                                                               {20, 175}}) {
        EXPECT_FALSE(frame.Lit(x, y)) << x << "," << y;
    }
    const std::uint8_t* grey = frame.At(270, 175);
    // Only red and blue are compared: a grey pixel has them close, while a coloured one would
    // differ widely.
    EXPECT_NEAR(grey[0], grey[2], 60) << "untextured squares are lit grey, not coloured";
}

// A unit square at depth 4.2 spans 1 / 4.2 × 375.3 ≈ 89.4 pixels under the 50 degree projection,
// centred on row 175.
TEST_F(RenderFrameTest, CentreSquareIsAbout89PixelsTall) {
    // Send the column far down its slide so only the centre square crosses the middle column.
    g_browseState.verticalOffset = 5000.0f;
    const Frame frame = Draw();
    int top = -1, bottom = -1;
    for (int y = 0; y < kHeight; ++y) {
        if (frame.Lit(270, y)) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    ASSERT_GE(top, 0);
    EXPECT_NEAR(bottom - top + 1, 89, 2);
    EXPECT_NEAR((top + bottom) / 2.0, 175.0, 1.5);
}

// Home raises the pitch by 0.3 without wrapping. The wrap to 0 happens only when the frame is
// drawn, and the wrapped frame must match the level one pixel for pixel. End from 0 gives −0.3,
// which drawing leaves alone.
TEST_F(RenderFrameTest, ViewPitchWrapsToZeroAtAFullTurnButNeverBelowZero) {
    const Frame level = Draw();
    g_browseState.viewPitch = 359.9f;
    HandleKeyDown(kKeyHome);
    EXPECT_NEAR(g_browseState.viewPitch, 360.2f, 1e-3f);
    const Frame wrapped = Draw();
    EXPECT_EQ(g_browseState.viewPitch, 0.0f);
    EXPECT_EQ(wrapped.rgba, level.rgba);

    g_browseState.viewPitch = 0.0f;
    HandleKeyDown(kKeyEnd);
    Draw();
    EXPECT_FLOAT_EQ(g_browseState.viewPitch, -0.3f);
}

TEST_F(RenderFrameTest, SidePicturesTiltedPastTheirEdgeAreCulled) {
    int belowX = 0, belowY = 0, rightX = 0, rightY = 0;
    // These are the centres of the first picture below and the first to the right, with 1.5588 ≈
    // 1.8 × cos 30°.
    Project(0, -0.9f, 1.5588f, belowX, belowY);
    Project(0.9f, 0, 1.5588f, rightX, rightY);
    struct TiltCase {
        float tilt;
        bool shown;
    };
    // At 180 degrees the side pictures show their back faces, which culling drops; at 360 they
    // face forward again.
    for (const TiltCase& c : {TiltCase{0.0f, true}, TiltCase{0.4f, true}, TiltCase{60.0f, true},
                              TiltCase{180.0f, false}, TiltCase{360.0f, true}}) {
        SCOPED_TRACE(c.tilt);
        g_browseState.tilt = c.tilt;
        const Frame frame = Draw();
        EXPECT_EQ(frame.Lit(belowX, belowY), c.shown);
        EXPECT_EQ(frame.Lit(rightX, rightY), c.shown);
        EXPECT_TRUE(frame.Lit(270, 175)) << "the centre picture never tilts";
    }
}

// First lit pixel along the middle row (from the left) or the middle column (from the top).
int FirstLitInRow(const Frame& frame) {
    for (int x = 0; x < kWidth; ++x) {
        if (frame.Lit(x, kHeight / 2))
            return x;
    }
    return -1;
}
int FirstLitInColumn(const Frame& frame) {
    for (int y = 0; y < kHeight; ++y) {
        if (frame.Lit(kWidth / 2, y))
            return y;
    }
    return -1;
}

TEST_F(RenderFrameTest, RightMovesTheRowRightAndDownMovesTheColumnDown) {
    const Frame before = Draw();
    for (int i = 0; i < 10; ++i)
        HandleKeyDown(kKeyRight);
    const Frame right = Draw();
    // Ten presses must push the row's left edge more than ten pixels right, while the column's top
    // edge stays where it was.
    EXPECT_GT(FirstLitInRow(right), FirstLitInRow(before) + 10);
    EXPECT_EQ(FirstLitInColumn(right), FirstLitInColumn(before)) << "the column stays";

    g_browseState = BrowseState{};
    for (int i = 0; i < 10; ++i)
        HandleKeyDown(kKeyDown);
    const Frame down = Draw();
    EXPECT_GT(FirstLitInColumn(down), FirstLitInColumn(before) + 10);
    EXPECT_EQ(FirstLitInRow(down), FirstLitInRow(before)) << "the row stays";
}

TEST_F(RenderFrameTest, SizeMessageSetsViewportAndAspect) {
    struct SizeCase {
        int width, height;
        GLint viewport[4];
        // With an aspect of 0, the projection is expected to be the identity the handler loads
        // before calling gluPerspective.
        double aspect;  // 0: gluPerspective leaves the projection alone
    };
    // A zero height is raised to 1, so 800 × 0 gives an aspect of 800 / 1.
    const SizeCase cases[] = {
        {540, 350, {0, 0, 540, 350}, 540.0 / 350.0},
        {800, 0, {0, 0, 800, 1}, 800.0},
        {0, 0, {0, 0, 0, 1}, 0.0},
        {1920, 1080, {0, 0, 1920, 1080}, 1920.0 / 1080.0},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.width);
        glMatrixMode(GL_PROJECTION);
        // Filling the projection with 7s means only a matrix the handler writes can pass the
        // checks.
        glLoadMatrixf(std::vector<float>(16, 7.0f).data());  // a marker the handler must replace
        glMatrixMode(GL_MODELVIEW);
        WindowProcedure(nullptr, WM_SIZE, 0, MAKELPARAM(c.width, c.height));
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(viewport[i], c.viewport[i]) << i;
        GLfloat projection[16] = {};
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        if (c.aspect == 0.0) {
            EXPECT_FLOAT_EQ(projection[0], 1.0f) << "identity left in place";
            continue;
        }
        // f = 1 / tan 25° ≈ 2.1445. Entry 10 follows from the near plane at 1 and the far plane at
        // 500.
        const double f = 1.0 / std::tan(25.0 * 3.14159265358979 / 180.0);
        EXPECT_NEAR(projection[5], f, 1e-4);
        EXPECT_NEAR(projection[0], f / c.aspect, 1e-4);
        EXPECT_NEAR(projection[10], -(500.0 + 1.0) / (500.0 - 1.0), 1e-4);
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        // The handler must hand back modelview mode, since drawing assumes it.
        EXPECT_EQ(mode, GL_MODELVIEW);
    }
}

// After a full frame has been drawn and presented, the enables it set stay on for the next frame.
TEST_F(RenderFrameTest, RenderFramePresentsAndLeavesTheStateItSet) {
    RenderFrame(dc_);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    // A stack depth of 1 means every matrix push during the frame was matched by a pop.
    EXPECT_EQ(depth, 1) << "every push is popped";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
