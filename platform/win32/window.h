// Windows, messages and WGL on Windows: the genuine user interface and OpenGL binding. The
// message numbers, styles, flags and word macros are the desktop's own macros; the types and
// functions are also reachable through namespace platform.
#pragma once

#include "platform/win32/types.h"

namespace platform {

using ::HBRUSH;
using ::HCURSOR;
using ::HGLRC;
using ::HICON;
using ::HINSTANCE;
using ::HMENU;
using ::HWND;
using ::MSG;
using ::PIXELFORMATDESCRIPTOR;
using ::WNDCLASSEXA;
using ::WNDPROC;

using ::AdjustWindowRectEx;
using ::ChoosePixelFormat;
using ::CreateWindowExA;
using ::DefWindowProcA;
using ::DispatchMessageA;
using ::GetDC;
using ::LoadCursorA;
using ::LoadIconA;
using ::PeekMessageA;
using ::PostQuitMessage;
using ::RegisterClassExA;
using ::SetPixelFormat;
using ::ShowWindow;
using ::SwapBuffers;
using ::TranslateMessage;
using ::UpdateWindow;
using ::wglCreateContext;
using ::wglDeleteContext;
using ::wglMakeCurrent;

}  // namespace platform
