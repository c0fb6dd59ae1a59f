#include "shell/app.h"

#include "browse/browse_state.h"
#include "platform/system.h"
#include "render/render_frame.h"
#include "textures/picture_set.h"

// After the platform headers: on the desktop GL's headers need theirs first.
#include <GL/gl.h>
#include <GL/glu.h>

using namespace platform;

HDC g_deviceContext = nullptr;
HGLRC g_renderContext = nullptr;

namespace {

bool g_closed = false;  // the close sequence has run

// Window styles: an ordinary overlapped window that does not draw over other windows or its
// own children; the frame is sized with the extended styles of an application window.
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr DWORD kFrameExtendedStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;

// Double-buffered RGBA with 32 colour bits and a 16-bit depth buffer; nothing else.
PIXELFORMATDESCRIPTOR PixelFormatRequest() {
    PIXELFORMATDESCRIPTOR request{};
    request.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    request.nVersion = 1;
    request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    request.iPixelType = PFD_TYPE_RGBA;
    request.cColorBits = 32;
    request.cDepthBits = 16;
    request.iLayerType = PFD_MAIN_PLANE;
    return request;
}

void OnCreate(HWND window) {
    g_deviceContext = GetDC(window);
    const PIXELFORMATDESCRIPTOR request = PixelFormatRequest();
    // Neither result is tested: the program runs, and handles input, whatever the outcome.
    SetPixelFormat(g_deviceContext, ChoosePixelFormat(g_deviceContext, &request), &request);
    g_renderContext = wglCreateContext(g_deviceContext);
    wglMakeCurrent(g_deviceContext, g_renderContext);
    const GLubyte* vendor = g_renderContext != nullptr ? glGetString(GL_VENDOR) : nullptr;
    if (vendor != nullptr) {
        OutputDebugStringA(reinterpret_cast<const char*>(vendor));
    }
    LoadPictureSet();
}

void OnSize(LPARAM lParam) {
    const int width = LOWORD(static_cast<std::uintptr_t>(lParam));
    int height = HIWORD(static_cast<std::uintptr_t>(lParam));
    if (height == 0) {
        height = 1;
    }
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(kFieldOfViewDegrees, static_cast<double>(width) / static_cast<double>(height),
                   kNearPlane, kFarPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void OnClose() {
    // The close message may come again (dispatched anew on idle passes, or a second close
    // request): the sequence runs once.
    if (g_closed) {
        return;
    }
    g_closed = true;
    ReleasePictureSet();
    wglMakeCurrent(g_deviceContext, nullptr);
    wglDeleteContext(g_renderContext);
    g_renderContext = nullptr;
    PostQuitMessage(0);
}

}  // namespace

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            OnCreate(window);
            return 0;
        case WM_SIZE:
            OnSize(lParam);
            return 0;
        case WM_CLOSE:
            OnClose();
            return 0;
        case WM_KEYDOWN:
            HandleKeyDown(static_cast<std::uint32_t>(wParam));
            return 0;
        case WM_MOUSEMOVE:
            HandleMouseMove(LOWORD(static_cast<std::uintptr_t>(lParam)));
            return 0;
        case WM_LBUTTONDOWN:
            HandleLeftButton(true);
            return 0;
        case WM_LBUTTONUP:
            HandleLeftButton(false);
            return 0;
        case WM_RBUTTONDOWN:
            HandleRightButtonDown();
            return 0;
        case WM_MOUSEWHEEL:
            HandleMouseWheel(GET_WHEEL_DELTA_WPARAM(wParam));
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

int RunMainLoop(HWND window, FrameFunction renderFrame) {
    MSG current{};             // the message taken last; dispatched again while nothing arrives
    bool haveMessage = false;  // no message has been taken yet
    for (;;) {
        MSG taken{};
        if (PeekMessageA(&taken, window, 0, 0, PM_REMOVE)) {
            current = taken;
            haveMessage = true;
        }
        if (haveMessage && current.message == WM_QUIT) {
            break;
        }
        if (g_renderContext != nullptr) {
            renderFrame(g_deviceContext);
        } else {
            // The frame's pause is kept without a rendering context (it could not be made, or
            // the window is closing), so the loop still yields the processor between passes
            // instead of spinning a core at full load.
            Sleep(kFramePauseMs);
        }
        if (haveMessage) {
            TranslateMessage(&current);
            DispatchMessageA(&current);
        }
    }
    return static_cast<int>(current.wParam);
}

int RunVarnolt(HINSTANCE instance, FrameFunction renderFrame) {
    g_closed = false;
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(WNDCLASSEXA);
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kClassName;
    windowClass.hIconSm = LoadIconA(nullptr, IDI_WINLOGO);
    if (RegisterClassExA(&windowClass) == 0) {
        return 0;
    }
    RECT frame{0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, 0, kFrameExtendedStyle);
    HWND window =
        CreateWindowExA(0, kClassName, kWindowTitle, kWindowStyle, 0, 0, frame.right - frame.left,
                        frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        return 0;
    }
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    return RunMainLoop(window, renderFrame);
}
