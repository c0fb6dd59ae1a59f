// The main loop on the real SDL backend under a display: a drag whose moves arrive far faster
// than frames (a 1000 Hz mouse) scrolls once per frame at most and stops with the hand, and a key
// among the moves is handled on the next pass instead of waiting behind them.
#include <gtest/gtest.h>

#include <vector>

#include "browse/browse_state.h"
#include "platform/sdl_testing.h"
#include "platform/window.h"
#include "shell/app.h"

using namespace platform;

namespace {

std::vector<float> g_rowSeen;  // horizontalOffset each frame saw, in order
constexpr int kFrames = 12;

void RecordFrame(HDC) {
    g_rowSeen.push_back(g_browseState.horizontalOffset);
    if (static_cast<int>(g_rowSeen.size()) == kFrames) {
        PostQuitMessage(0);
    }
}

// The shell's procedure without its creation step: this test draws nothing, so it needs no
// picture set.
LRESULT CALLBACK ShellWithoutCreate(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return message == WM_CREATE ? 0 : WindowProcedure(window, message, wParam, lParam);
}

TEST(ShellMouseBurst, ABurstOfMovesScrollsOnceAndAKeyAmongThemComesNext) {
    UseBackend(Backend::Sdl);
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(WNDCLASSEXA);
    windowClass.lpfnWndProc = ShellWithoutCreate;
    windowClass.lpszClassName = "ShellMouseBurstClass";
    ASSERT_NE(RegisterClassExA(&windowClass), 0);
    HWND window = CreateWindowExA(0, "ShellMouseBurstClass", "", 0, 0, 0, 200, 100, nullptr,
                                  nullptr, nullptr, nullptr);
    if (window == nullptr) {
        GTEST_SKIP() << "needs a display";
    }
    // Frames are drawn only while a rendering context exists.
    g_deviceContext = GetDC(window);
    g_renderContext = wglCreateContext(g_deviceContext);
    ASSERT_NE(g_renderContext, nullptr);
    for (MSG message; PeekMessageA(&message, window, 0, 0, PM_REMOVE);) {
        DispatchMessageA(&message);
    }

    g_browseState = BrowseState{};
    g_browseState.dragging = true;  // the left button is held
    g_rowSeen.clear();
    for (int x = 1; x <= 300; ++x) {
        ASSERT_TRUE(sdl_testing::PushMouseMotion(window, x, 50, true));
    }
    ASSERT_TRUE(sdl_testing::PushKey(window, "Right", true, 0, false));
    ASSERT_TRUE(sdl_testing::PushKey(window, "Right", false, 0, false));
    for (int x = 301; x <= 600; ++x) {
        ASSERT_TRUE(sdl_testing::PushMouseMotion(window, x, 50, true));
    }
    EXPECT_EQ(RunMainLoop(window, RecordFrame), 0);

    // Pass 1 takes the one move (3 degrees), pass 2 the key (1.5), pass 3 the key's release;
    // the release then repeats and changes nothing.
    std::vector<float> expected(kFrames, 4.5f);
    expected[0] = 0.0f;
    expected[1] = 3.0f;
    EXPECT_EQ(g_rowSeen, expected);

    wglMakeCurrent(g_deviceContext, nullptr);
    wglDeleteContext(g_renderContext);
    g_renderContext = nullptr;
}

}  // namespace
