// The SDL backend under a display: native events pushed into SDL's own queue and taken with
// PeekMessageA as the main loop takes them, one per pass. Covers the desktop's queue rules (one
// pending mouse move, WM_PAINT last and once, no WM_MOUSELEAVE) and the translation of keys,
// system keys, the wheel, positions and resizes.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/sdl_testing.h"
#include "platform/window.h"

using namespace platform;
namespace sdl = platform::sdl_testing;

namespace {

std::vector<MSG> g_sent;  // messages the window procedure received, sent or dispatched

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    g_sent.push_back(MSG{window, message, wParam, lParam, 0, POINT{}});
    return DefWindowProcA(window, message, wParam, lParam);
}

class SdlMessagesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        UseBackend(Backend::Sdl);
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof(WNDCLASSEXA);
        windowClass.lpfnWndProc = RecordingProc;
        windowClass.lpszClassName = "SdlMessagesTestClass";
        if (RegisterClassExA(&windowClass) != 0) {
            window_ = CreateWindowExA(0, "SdlMessagesTestClass", "", 0, 0, 0, 200, 100, nullptr,
                                      nullptr, nullptr, nullptr);
        }
    }

    void SetUp() override {
        if (window_ == nullptr) {
            GTEST_SKIP() << "needs a display";
        }
        // Whatever the display reported so far is taken and handled, so each case starts from
        // an empty queue and a window that needs no paint.
        for (MSG message; PeekMessageA(&message, window_, 0, 0, PM_REMOVE);) {
            DispatchMessageA(&message);
        }
        g_sent.clear();
    }

    // The next message as a loop pass takes it; WM_NULL when nothing is pending.
    static MSG Take() {
        MSG message{};
        if (!PeekMessageA(&message, window_, 0, 0, PM_REMOVE)) {
            message.message = WM_NULL;
        }
        return message;
    }

    static HWND window_;
};

HWND SdlMessagesTest::window_ = nullptr;

TEST_F(SdlMessagesTest, ABurstOfMovesIsOneMoveAndAKeyAmongThemComesNext) {
    for (int x = 10; x < 310; ++x) {
        ASSERT_TRUE(sdl::PushMouseMotion(window_, x, 50, true));
    }
    ASSERT_TRUE(sdl::PushKey(window_, "Right", true, 0, false));
    for (int x = 310; x < 610; ++x) {
        ASSERT_TRUE(sdl::PushMouseMotion(window_, x, 60, true));
    }
    // The move keeps the place of the first one, with the newest position.
    const MSG move = Take();
    EXPECT_EQ(move.message, WM_MOUSEMOVE);
    EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(move.lParam)), 609);
    EXPECT_EQ(HIWORD(static_cast<std::uintptr_t>(move.lParam)), 60);
    EXPECT_EQ(move.wParam, MK_LBUTTON);
    const MSG key = Take();
    EXPECT_EQ(key.message, WM_KEYDOWN);
    EXPECT_EQ(key.wParam, VK_RIGHT);
    EXPECT_EQ(Take().message, WM_NULL) << "every later move was folded into the first";

    // Once taken, the next move is queued anew behind what came before it.
    ASSERT_TRUE(sdl::PushKey(window_, "Right", false, 0, false));
    ASSERT_TRUE(sdl::PushMouseMotion(window_, 20, 30, false));
    EXPECT_EQ(Take().message, WM_KEYUP);
    const MSG later = Take();
    EXPECT_EQ(later.message, WM_MOUSEMOVE);
    EXPECT_EQ(later.wParam, 0u);
    EXPECT_EQ(Take().message, WM_NULL);
}

TEST_F(SdlMessagesTest, PaintComesOnceForManyExposuresAndOnlyWhenNothingElseIsPending) {
    struct Case {
        const char* name;
        bool keyAmongExposures;
    };
    for (const Case& c : {Case{"exposures only", false}, Case{"a key among them", true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sdl::PushWindowEvent(window_, sdl::WindowEvent::Exposed));
        if (c.keyAmongExposures) {
            ASSERT_TRUE(sdl::PushKey(window_, "Up", true, 0, false));
        }
        ASSERT_TRUE(sdl::PushWindowEvent(window_, sdl::WindowEvent::Exposed));
        ASSERT_TRUE(sdl::PushWindowEvent(window_, sdl::WindowEvent::Exposed));
        if (c.keyAmongExposures) {
            EXPECT_EQ(Take().message, WM_KEYDOWN) << "input comes before the paint";
        }
        MSG paint = Take();
        EXPECT_EQ(paint.message, WM_PAINT);
        EXPECT_EQ(paint.hwnd, window_);
        // Not yet handled: the window still needs painting, as on the desktop.
        EXPECT_EQ(Take().message, WM_PAINT);
        DispatchMessageA(&paint);  // the default handling validates the window
        EXPECT_EQ(Take().message, WM_NULL);
    }
}

TEST_F(SdlMessagesTest, UpdateWindowPaintsAnExposedWindowAtOnce) {
    EXPECT_EQ(UpdateWindow(window_), 1);
    EXPECT_TRUE(g_sent.empty()) << "nothing to paint";
    ASSERT_TRUE(sdl::PushWindowEvent(window_, sdl::WindowEvent::Exposed));
    ASSERT_TRUE(sdl::PushKey(window_, "Up", true, 0, false));
    EXPECT_EQ(Take().message, WM_KEYDOWN);
    EXPECT_EQ(UpdateWindow(window_), 1);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].message, WM_PAINT);
    EXPECT_EQ(Take().message, WM_NULL);
}

TEST_F(SdlMessagesTest, ThePointerEnteringOrLeavingIsNoMessage) {
    ASSERT_TRUE(sdl::PushWindowEvent(window_, sdl::WindowEvent::Enter));
    ASSERT_TRUE(sdl::PushWindowEvent(window_, sdl::WindowEvent::Leave));
    EXPECT_EQ(Take().message, WM_NULL);
    EXPECT_TRUE(g_sent.empty());
}

TEST_F(SdlMessagesTest, KeysBecomeVirtualKeyCodesWithTheDesktopsKeyParameter) {
    struct Case {
        const char* name;  // SDL's key name
        WPARAM virtualKey;
    };
    const Case cases[] = {
        {"Left", VK_LEFT},
        {"Up", VK_UP},
        {"Right", VK_RIGHT},
        {"Down", VK_DOWN},
        {"Home", VK_HOME},
        {"End", VK_END},
        {"Insert", VK_INSERT},
        {"Delete", VK_DELETE},
        {"PageUp", VK_PRIOR},
        {"PageDown", VK_NEXT},
        {"Escape", VK_ESCAPE},
        {"Return", VK_RETURN},
        {"Keypad Enter", VK_RETURN},
        {"Space", VK_SPACE},
        {"A", 'A'},
        {"Z", 'Z'},
        {"0", '0'},
        {"9", '9'},
        {"F1", VK_F1},
        {"F12", VK_F1 + 11},
        {"Keypad 0", VK_NUMPAD0},
        {"Keypad 5", VK_NUMPAD0 + 5},
        {"Keypad +", VK_ADD},
        {"Left Shift", VK_SHIFT},
        {"Right Ctrl", VK_CONTROL},
        {"Menu", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sdl::PushKey(window_, c.name, true, 0, false));
        ASSERT_TRUE(sdl::PushKey(window_, c.name, true, 0, true));
        ASSERT_TRUE(sdl::PushKey(window_, c.name, false, 0, false));
        const MSG down = Take();
        EXPECT_EQ(down.message, WM_KEYDOWN);
        EXPECT_EQ(down.wParam, c.virtualKey);
        const auto downBits = static_cast<std::uint32_t>(down.lParam);
        EXPECT_EQ(downBits & 0xFFFFu, 1u) << "repeat count";
        EXPECT_EQ(downBits >> 30, 0u) << "was up, going down";
        const MSG repeat = Take();
        EXPECT_EQ(repeat.message, WM_KEYDOWN);
        EXPECT_EQ(static_cast<std::uint32_t>(repeat.lParam) >> 30, 1u) << "was down already";
        const MSG up = Take();
        EXPECT_EQ(up.message, WM_KEYUP);
        EXPECT_EQ(up.wParam, c.virtualKey);
        EXPECT_EQ(static_cast<std::uint32_t>(up.lParam) >> 30, 3u) << "was down, going up";
        EXPECT_EQ((static_cast<std::uint32_t>(up.lParam) >> 16) & 0xFFu, (downBits >> 16) & 0xFFu)
            << "same scan code";
    }
}

TEST_F(SdlMessagesTest, AltHeldAndF10AreSystemKeys) {
    struct Case {
        const char* name;
        unsigned modifiers;
        UINT down;  // message of the press; the release is the matching up message
        WPARAM virtualKey;
    };
    const Case cases[] = {
        {"Right", sdl::kAlt, WM_SYSKEYDOWN, VK_RIGHT},
        {"Home", sdl::kAlt | sdl::kShift, WM_SYSKEYDOWN, VK_HOME},
        {"F10", 0, WM_SYSKEYDOWN, VK_F1 + 9},
        {"Left Alt", 0, WM_SYSKEYDOWN, VK_MENU},
        {"Right Alt", 0, WM_SYSKEYDOWN, VK_MENU},
        {"F9", 0, WM_KEYDOWN, VK_F1 + 8},
        {"Right", sdl::kShift | sdl::kCtrl, WM_KEYDOWN, VK_RIGHT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sdl::PushKey(window_, c.name, true, c.modifiers, false));
        ASSERT_TRUE(sdl::PushKey(window_, c.name, false, c.modifiers, false));
        const MSG down = Take();
        EXPECT_EQ(down.message, c.down);
        EXPECT_EQ(down.wParam, c.virtualKey);
        EXPECT_EQ(Take().message, c.down == WM_SYSKEYDOWN ? WM_SYSKEYUP : WM_KEYUP);
    }
}

TEST_F(SdlMessagesTest, WheelNotchesArePackedInTheHighWordAwayFromTheUserPositive) {
    struct Case {
        int notches;   // as the device reports them
        bool flipped;  // the device reports the reverse of the turn
        short delta;   // GET_WHEEL_DELTA_WPARAM of the message
    };
    const Case cases[] = {
        {1, false, WHEEL_DELTA}, {-1, false, -WHEEL_DELTA},   {3, false, 3 * WHEEL_DELTA},
        {1, true, -WHEEL_DELTA}, {-2, true, 2 * WHEEL_DELTA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.notches << (c.flipped ? " flipped" : ""));
        ASSERT_TRUE(sdl::PushMouseWheel(window_, c.notches, c.flipped));
        const MSG wheel = Take();
        EXPECT_EQ(wheel.message, WM_MOUSEWHEEL);
        EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel.wParam), c.delta);
        EXPECT_EQ(LOWORD(wheel.wParam), 0u) << "no button or modifier held";
    }
    // A sideways scroll reports no vertical notches: nothing this program listens to.
    ASSERT_TRUE(sdl::PushMouseWheel(window_, 0, false));
    EXPECT_EQ(Take().message, WM_NULL);
}

TEST_F(SdlMessagesTest, MovesCarryXInTheLowWordAndYInTheHighWord) {
    struct Case {
        int x, y;
        bool leftHeld;
    };
    for (const Case& c : {Case{300, 20, false}, Case{7, 1000, true}, Case{65535, 0, false}}) {
        SCOPED_TRACE(c.x);
        ASSERT_TRUE(sdl::PushMouseMotion(window_, c.x, c.y, c.leftHeld));
        const MSG move = Take();
        EXPECT_EQ(move.message, WM_MOUSEMOVE);
        EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(move.lParam)), c.x);
        EXPECT_EQ(HIWORD(static_cast<std::uintptr_t>(move.lParam)), c.y);
        EXPECT_EQ(move.wParam, c.leftHeld ? MK_LBUTTON : 0u);
    }
}

TEST_F(SdlMessagesTest, AResizeSendsWmSizeWithTheDrawableSize) {
    sdl::ResizeNativeWindow(window_, 320, 240);
    // The display reports the change asynchronously; a few passes bring it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::vector<MSG> sizes;
    while (sizes.empty() && std::chrono::steady_clock::now() < deadline) {
        Take();
        for (const MSG& m : g_sent) {
            if (m.message == WM_SIZE) {
                sizes.push_back(m);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(sizes.empty()) << "no WM_SIZE";
    int width = 0;
    int height = 0;
    sdl::NativeDrawableSize(window_, width, height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_EQ(LOWORD(static_cast<std::uintptr_t>(sizes.back().lParam)), width);
    EXPECT_EQ(HIWORD(static_cast<std::uintptr_t>(sizes.back().lParam)), height);
    sdl::ResizeNativeWindow(window_, 200, 100);
}

}  // namespace
