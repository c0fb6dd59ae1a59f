// What the user sees of the scene, read back from frames Mesa draws: the lit colour against the
// fixed-function lighting equation, which edge of a tilted picture comes nearer, the texture and
// its orientation in every slot, the order and direction of the view turns. And the close
// sequence: the picture set is released while its rendering context is still current.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>

#include "browse/browse_state.h"
#include "platform/sdl_testing.h"
#include "platform/window.h"
#include "render/render_frame.h"
#include "render_fixtures.h"
#include "shell/app.h"
#include "support/test_support.h"
#include "textures/picture_set.h"

using namespace platform;
using render_test::Draw;
using render_test::Frame;
using render_test::Project;

namespace {

constexpr double kPi = 3.14159265358979;
constexpr double kArcRadius = 1.8;

struct Vec {
    double x, y, z;
};

Vec Sub(Vec a, Vec b) {
    return Vec{a.x - b.x, a.y - b.y, a.z - b.z};
}
double Dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec Normalised(Vec v) {
    const double length = std::sqrt(Dot(v, v));
    return Vec{v.x / length, v.y / length, v.z / length};
}

// One light of the scene, in eye space.
struct Light {
    Vec position;
    double ambient, diffuse, specular;  // grey intensities
    double constant, linear;            // attenuation
};

// A vertex's colour by OpenGL's fixed-function lighting equation with the scene's constants:
// scene ambient 0.2 (the default), no emission, a non-local viewer, colour material tracking
// ambient and diffuse with the picture colour 0.75, the gold specular of shininess 51.2, light 0
// at (-5, 5, 8) attenuated by 0.1 + 0.05 d, and light 1 at (5, -1, -5). Each channel 0 … 1.
std::array<double, 3> LitVertex(Vec eye, Vec normal) {
    constexpr double kColour = 0.75;
    constexpr double kSpecular[3] = {0.628281, 0.555802, 0.366065};
    constexpr double kShininess = 51.2;
    const Light lights[] = {
        {{-5, 5, 8}, 0.5, 1.0, 1.0, 0.1, 0.05},  // light 0's specular is white by default
        {{5, -1, -5}, 0.0, 0.4, 0.5, 1.0, 0.0},
    };
    std::array<double, 3> colour{};
    for (int channel = 0; channel < 3; ++channel) {
        double sum = 0.2 * kColour;
        for (const Light& light : lights) {
            const Vec toLight = Sub(light.position, eye);
            const double distance = std::sqrt(Dot(toLight, toLight));
            const Vec l = Normalised(toLight);
            const double nl = Dot(normal, l);
            double term = light.ambient * kColour + std::max(nl, 0.0) * light.diffuse * kColour;
            if (nl > 0) {
                const double nh = Dot(normal, Normalised(Vec{l.x, l.y, l.z + 1.0}));
                term += nh > 0 ? std::pow(nh, kShininess) * light.specular * kSpecular[channel] : 0;
            }
            sum += term / (light.constant + light.linear * distance);
        }
        colour[static_cast<std::size_t>(channel)] = std::min(sum, 1.0);
    }
    return colour;
}

// The colour at the centre of an untextured square facing the viewer, centred at eye point c:
// smooth shading interpolates the corners' colours, and the centre lies on both diagonals.
std::array<double, 3> LitSquareCentre(Vec c) {
    const Vec normal{0, 0, -1};
    std::array<double, 3> colour{};
    for (const auto& [dx, dy] : {std::pair{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}}) {
        const std::array<double, 3> corner = LitVertex(Vec{c.x + dx, c.y + dy, c.z}, normal);
        for (std::size_t i = 0; i < 3; ++i) {
            colour[i] += corner[i] * 255.0 / 4.0;
        }
    }
    return colour;
}

// Centre of each picture at offset 0, in scene coordinates.
struct SlotPlace {
    const char* name;
    Vec centre;
};
const double kSin30 = kArcRadius * 0.5;
const double kCos30 = kArcRadius * std::sqrt(3.0) / 2.0;
const double kSin60 = kCos30;
const double kCos60 = kSin30;
const SlotPlace kPlaces[9] = {
    {"centre", {0, 0, kArcRadius}},         {"first below", {0, -kSin30, kCos30}},
    {"second below", {0, -kSin60, kCos60}}, {"first above", {0, kSin30, kCos30}},
    {"second above", {0, kSin60, kCos60}},  {"first right", {kSin30, 0, kCos30}},
    {"second right", {kSin60, 0, kCos60}},  {"first left", {-kSin30, 0, kCos30}},
    {"second left", {-kSin60, 0, kCos60}},
};

class RenderBehaviourTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dc_ = testing_support::MakeGlWindow("RenderBehaviourClass", render_test::kWidth,
                                            render_test::kHeight);
    }

    void SetUp() override {
        if (dc_ == nullptr) {
            GTEST_SKIP() << "needs a display";
        }
        g_browseState = BrowseState{};
        WindowProcedure(nullptr, WM_SIZE, 0, MAKELPARAM(render_test::kWidth, render_test::kHeight));
    }

    void TearDown() override {
        for (TextureRecord& record : g_pictureSet.records) {
            if (record.name != 0) {
                glDeleteTextures(1, &record.name);
            }
            record = TextureRecord{};
        }
    }

    // Gives record index a 2 × 1 texture: left texel left, right texel right (RGB, 0 … 1).
    static void SetTexture(int index, const Vec& left, const Vec& right) {
        const auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(v * 255)); };
        const std::uint8_t texels[8] = {byte(left.x),  byte(left.y),  byte(left.z),  255,
                                        byte(right.x), byte(right.y), byte(right.z), 255};
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        g_pictureSet.records[index].name = name;
    }

    static HDC dc_;
};

HDC RenderBehaviourTest::dc_ = nullptr;

TEST_F(RenderBehaviourTest, TheLitColourFollowsTheFixedFunctionLightingEquation) {
    const Frame frame = Draw();
    const int squares[] = {0, 1, 3, 5, 7};  // the centre and the first ring, whose centres show
    double leftMinusRight[2] = {0, 0};      // expected, seen
    for (const int slot : squares) {
        const SlotPlace& place = kPlaces[slot];
        SCOPED_TRACE(place.name);
        int x = 0, y = 0;
        Project(place.centre.x, place.centre.y, place.centre.z, x, y);
        const std::array<double, 3> expected =
            LitSquareCentre(Vec{place.centre.x, place.centre.y, place.centre.z - 6.0});
        const std::uint8_t* seen = frame.At(x, y);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(seen[i], expected[i], 2.5) << "channel " << i;
        }
        const double sign = slot == 7 ? 1.0 : slot == 5 ? -1.0 : 0.0;
        leftMinusRight[0] += sign * expected[0];
        leftMinusRight[1] += sign * seen[0];
    }
    // Light 0 is up and to the left: of the two row pictures beside the centre, the left one is
    // nearer to it and a little brighter.
    EXPECT_NEAR(leftMinusRight[1], leftMinusRight[0], 1.5);
}

// After right-button presses each side picture turns about its own axis so that its outer edge
// (away from the centre) comes nearer and its inner edge goes away; the edges across the axis
// stay at one depth.
TEST_F(RenderBehaviourTest, TiltBringsTheOuterEdgeOfEachSidePictureNearer) {
    for (int press = 0; press < 75; ++press) {
        HandleRightButtonDown();
    }
    ASSERT_NEAR(g_browseState.tilt, 30.0f, 1e-3f);
    const Frame frame = Draw();
    struct Case {
        int slot;
        Vec outward;  // unit vector from the picture's centre away from the scene's centre
    };
    const Case cases[] = {{1, {0, -1, 0}}, {3, {0, 1, 0}}, {5, {1, 0, 0}}, {7, {-1, 0, 0}}};
    for (const Case& c : cases) {
        const SlotPlace& place = kPlaces[c.slot];
        SCOPED_TRACE(place.name);
        const auto depthAt = [&](double along, double across) {
            // along the outward direction, across it (in the picture's plane)
            const Vec p{place.centre.x + c.outward.x * along + c.outward.y * across,
                        place.centre.y + c.outward.y * along + c.outward.x * across,
                        place.centre.z};
            int x = 0, y = 0;
            Project(p.x, p.y, p.z, x, y);
            return frame.DepthAt(x, y);
        };
        const float outer = depthAt(0.25, 0);
        const float inner = depthAt(-0.25, 0);
        EXPECT_LT(outer, inner - 0.005f) << "the outer edge is not nearer";
        EXPECT_NEAR(depthAt(0, 0.25), depthAt(0, -0.25), 0.002f) << "turned about the wrong axis";
    }
}

// Nine hues, told apart whatever the lighting's brightness: each texture shows palette[i] on its
// left half and palette[(i + 4) % 9] on its right half.
const Vec kPalette[9] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1},   {1, 1, 0},  {1, 0, 1},
                         {0, 1, 1}, {1, 1, 1}, {1, 0.5, 0}, {0.5, 0, 1}};

// Index of the palette hue a lit pixel shows; -1 when none is close.
int HueOf(const std::uint8_t* pixel) {
    const double top = std::max({pixel[0], pixel[1], pixel[2]});
    if (top < 40) {
        return -1;
    }
    const Vec seen{pixel[0] / top, pixel[1] / top, pixel[2] / top};
    for (int i = 0; i < 9; ++i) {
        const Vec d = Sub(seen, kPalette[i]);
        if (Dot(d, d) < 0.03) {
            return i;
        }
    }
    return -1;
}

TEST_F(RenderBehaviourTest, EverySlotShowsItsTextureTheRightWayRound) {
    for (int i = 0; i < 9; ++i) {
        SetTexture(i, kPalette[i], kPalette[(i + 4) % 9]);
    }
    const Frame frame = Draw();
    struct Sample {
        int slot;
        int textureIndex;  // which record the slot shows
        double dx, dy;     // point on the picture, from its centre
        bool left;         // on the picture's left half
    };
    // Points no nearer picture covers: the second ring is seen only on its outer part.
    const Sample samples[] = {
        {0, 0, -0.25, 0, true},    {0, 0, 0.25, 0, false},     {1, 1, -0.25, -0.2, true},
        {1, 1, 0.25, -0.2, false}, {2, 2, -0.25, -0.35, true}, {2, 2, 0.25, -0.35, false},
        {3, 3, -0.25, 0.2, true},  {3, 3, 0.25, 0.2, false},   {4, 4, -0.25, 0.35, true},
        {4, 4, 0.25, 0.35, false}, {5, 5, -0.25, 0, true},     {5, 5, 0.25, 0, false},
        {6, 6, 0.35, 0, false},    {7, 7, -0.25, 0, true},     {7, 7, 0.25, 0, false},
        {8, 8, -0.35, 0, true},
    };
    for (const Sample& s : samples) {
        const SlotPlace& place = kPlaces[s.slot];
        SCOPED_TRACE(testing::Message() << place.name << (s.left ? " left" : " right"));
        int x = 0, y = 0;
        Project(place.centre.x + s.dx, place.centre.y + s.dy, place.centre.z, x, y);
        EXPECT_EQ(HueOf(frame.At(x, y)), s.left ? s.textureIndex : (s.textureIndex + 4) % 9);
    }
}

// Centre of the pixels showing the centre picture, which alone is textured (red).
void RedCentroid(const Frame& frame, double& x, double& y) {
    double sumX = 0, sumY = 0, count = 0;
    for (int py = 0; py < render_test::kHeight; ++py) {
        for (int px = 0; px < render_test::kWidth; ++px) {
            const std::uint8_t* p = frame.At(px, py);
            if (p[0] > 2 * p[1] + 30 && p[0] > 2 * p[2] + 30) {
                sumX += px;
                sumY += py;
                ++count;
            }
        }
    }
    x = count > 0 ? sumX / count : -1;
    y = count > 0 ? sumY / count : -1;
}

// Where the centre picture's middle lands after turning the scene by yaw about Y and then by
// pitch about X (the yaw applied to the scene first, as the matrix product pitch × yaw does).
void TurnedCentre(double pitchDegrees, double yawDegrees, int& x, int& y) {
    const double pitch = pitchDegrees * kPi / 180, yaw = yawDegrees * kPi / 180;
    const Vec afterYaw{kArcRadius * std::sin(yaw), 0, kArcRadius * std::cos(yaw)};
    const Vec afterPitch{afterYaw.x, -afterYaw.z * std::sin(pitch), afterYaw.z * std::cos(pitch)};
    Project(afterPitch.x, afterPitch.y, afterPitch.z, x, y);
}

TEST_F(RenderBehaviourTest, TheViewTurnsByPitchAfterYawAndInsertTurnsItLeft) {
    SetTexture(0, Vec{1, 0, 0}, Vec{1, 0, 0});
    struct Case {
        const char* name;
        float pitch, yaw;  // set directly
        int inserts, deletes;
    };
    const Case cases[] = {
        {"pitch and yaw", 30, 30, 0, 0},
        {"Insert", 0, 0, 30, 0},  // -9 degrees: the scene turns to the left
        {"Delete", 0, 0, 0, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_browseState = BrowseState{};
        g_browseState.viewPitch = c.pitch;
        g_browseState.viewYaw = c.yaw;
        for (int i = 0; i < c.inserts; ++i)
            HandleKeyDown(kKeyInsert);
        for (int i = 0; i < c.deletes; ++i)
            HandleKeyDown(kKeyDelete);
        int expectedX = 0, expectedY = 0;
        TurnedCentre(g_browseState.viewPitch, g_browseState.viewYaw, expectedX, expectedY);
        double x = 0, y = 0;
        RedCentroid(Draw(), x, y);
        EXPECT_NEAR(x, expectedX, 3.0);
        EXPECT_NEAR(y, expectedY, 3.0);
    }
}

// The close sequence deletes the nine textures while the program's context is current. Both
// contexts here share their texture names, so the names can still be looked up from the second
// one after the program's context is gone: a deletion attempted without a current context
// would leave them in place.
TEST(CloseSequence, ReleasesThePictureSetWhileTheContextIsCurrent) {
    const HDC dc = testing_support::MakeGlWindow("CloseSequenceClass", 64, 64);
    if (dc == nullptr) {
        GTEST_SKIP() << "needs a display";
    }
    const HGLRC observer = wglCreateContext(dc);
    ASSERT_NE(observer, nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc, observer));
    sdl_testing::ShareNewContextsWithCurrent(true);
    g_renderContext = wglCreateContext(dc);
    sdl_testing::ShareNewContextsWithCurrent(false);
    ASSERT_NE(g_renderContext, nullptr);
    g_deviceContext = dc;
    ASSERT_TRUE(wglMakeCurrent(dc, g_renderContext));
    g_pictureSet.loader = std::make_unique<TextureLoader>();
    GLuint names[kPictureCount] = {};
    glGenTextures(kPictureCount, names);
    for (int i = 0; i < kPictureCount; ++i) {
        glBindTexture(GL_TEXTURE_2D, names[i]);  // a name becomes a texture once bound
        g_pictureSet.records[i].name = names[i];
    }

    EXPECT_EQ(WindowProcedure(nullptr, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(g_renderContext, nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc, observer));
    for (int i = 0; i < kPictureCount; ++i) {
        EXPECT_FALSE(glIsTexture(names[i])) << "picture " << i + 1 << " was not released";
        g_pictureSet.records[i] = TextureRecord{};
    }
    MSG quit{};
    EXPECT_TRUE(PeekMessageA(&quit, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(quit.message, WM_QUIT);
    wglMakeCurrent(dc, nullptr);
    wglDeleteContext(observer);
}

}  // namespace
