// The desktop services the shell is written against, with the names, numbers and signatures the
// Windows user interface and WGL give them: a window class and window, a message queue with its
// parameter packing, and an OpenGL rendering context bound to the window's device context. On
// Linux two backends stand behind these names: SDL2 for real windows, and a scripted one with no
// display and no GL, so the main loop can be driven message by message in tests.
#pragma once

// On Windows the genuine services stand behind these names.
#if defined(_WIN32)
#include "platform/win32/window.h"
#else

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace platform {

struct Window;
struct RenderContext;
struct ModuleRecord;
struct IconRecord;
struct CursorRecord;
struct BrushRecord;
struct MenuRecord;
using HWND = Window*;
using HGLRC = RenderContext*;
using HINSTANCE = ModuleRecord*;
using HICON = IconRecord*;
using HCURSOR = CursorRecord*;
using HBRUSH = BrushRecord*;
using HMENU = MenuRecord*;

// Message numbers, with the values Windows gives them.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_XBUTTONDOWN = 0x020B;
constexpr UINT WM_XBUTTONUP = 0x020C;
constexpr UINT WM_MOUSELEAVE = 0x02A3;

// Virtual-key codes, with the values Windows gives them.
constexpr WPARAM VK_BACK = 0x08;
constexpr WPARAM VK_TAB = 0x09;
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_SHIFT = 0x10;
constexpr WPARAM VK_CONTROL = 0x11;
constexpr WPARAM VK_MENU = 0x12;
constexpr WPARAM VK_PAUSE = 0x13;
constexpr WPARAM VK_CAPITAL = 0x14;
constexpr WPARAM VK_ESCAPE = 0x1B;
constexpr WPARAM VK_SPACE = 0x20;
constexpr WPARAM VK_PRIOR = 0x21;
constexpr WPARAM VK_NEXT = 0x22;
constexpr WPARAM VK_END = 0x23;
constexpr WPARAM VK_HOME = 0x24;
constexpr WPARAM VK_LEFT = 0x25;
constexpr WPARAM VK_UP = 0x26;
constexpr WPARAM VK_RIGHT = 0x27;
constexpr WPARAM VK_DOWN = 0x28;
constexpr WPARAM VK_INSERT = 0x2D;
constexpr WPARAM VK_DELETE = 0x2E;
constexpr WPARAM VK_NUMPAD0 = 0x60;
constexpr WPARAM VK_MULTIPLY = 0x6A;
constexpr WPARAM VK_ADD = 0x6B;
constexpr WPARAM VK_SUBTRACT = 0x6D;
constexpr WPARAM VK_DECIMAL = 0x6E;
constexpr WPARAM VK_DIVIDE = 0x6F;
constexpr WPARAM VK_F1 = 0x70;

// Key state bits carried in the wParam of mouse messages.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

// One notch of the wheel, as the wheel message reports it.
constexpr int WHEEL_DELTA = 120;

// Class styles, window styles and extended styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;

// PeekMessageA: take the message off the queue, or leave it there.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;
constexpr int SW_SHOWDEFAULT = 10;

// Pixel format flags, type and layer.
constexpr DWORD PFD_DOUBLEBUFFER = 0x00000001;
constexpr DWORD PFD_DRAW_TO_WINDOW = 0x00000004;
constexpr DWORD PFD_SUPPORT_OPENGL = 0x00000020;
constexpr BYTE PFD_TYPE_RGBA = 0;
constexpr BYTE PFD_MAIN_PLANE = 0;

// A system resource named by number, as Windows names its predefined icons and cursors.
inline LPCSTR MAKEINTRESOURCEA(WORD id) {
    return reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(id));
}
inline const LPCSTR IDI_APPLICATION = MAKEINTRESOURCEA(32512);
inline const LPCSTR IDI_WINLOGO = MAKEINTRESOURCEA(32517);
inline const LPCSTR IDC_ARROW = MAKEINTRESOURCEA(32512);

constexpr WORD LOWORD(std::uintptr_t v) {
    return static_cast<WORD>(v & 0xFFFF);
}
constexpr WORD HIWORD(std::uintptr_t v) {
    return static_cast<WORD>((v >> 16) & 0xFFFF);
}
// Packs two 16-bit values as Windows packs positions and sizes: low word first.
constexpr LPARAM MAKELPARAM(int lo, int hi) {
    return static_cast<LPARAM>((static_cast<std::uint32_t>(lo) & 0xFFFF) |
                               ((static_cast<std::uint32_t>(hi) & 0xFFFF) << 16));
}
constexpr WPARAM MAKEWPARAM(int lo, int hi) {
    return static_cast<WPARAM>(static_cast<std::uint32_t>(MAKELPARAM(lo, hi)));
}
// The wheel's signed movement, in multiples of WHEEL_DELTA per notch.
constexpr short GET_WHEEL_DELTA_WPARAM(WPARAM wParam) {
    return static_cast<short>(HIWORD(wParam));
}

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// One queued message, as the queue hands it out.
struct MSG {
    HWND hwnd = nullptr;     // target window; null for the thread's quit message
    UINT message = WM_NULL;  // message number
    WPARAM wParam = 0;       // first parameter, packed as Windows packs it
    LPARAM lParam = 0;       // second parameter, packed as Windows packs it
    DWORD time = 0;          // milliseconds since the window system started, when posted
    POINT pt;                // pointer position in screen pixels, when posted
};

// A window class.
struct WNDCLASSEXA {
    UINT cbSize = 0;                 // sizeof(WNDCLASSEXA)
    UINT style = 0;                  // CS_* flags
    WNDPROC lpfnWndProc = nullptr;   // receives every message for the class's windows
    int cbClsExtra = 0;              // bytes; unused here
    int cbWndExtra = 0;              // bytes; unused here
    HINSTANCE hInstance = nullptr;   // module registering the class
    HICON hIcon = nullptr;           // large icon
    HCURSOR hCursor = nullptr;       // pointer over the client area
    HBRUSH hbrBackground = nullptr;  // background; none: the program paints every pixel
    LPCSTR lpszMenuName = nullptr;   // menu resource; none
    LPCSTR lpszClassName = nullptr;  // name windows are created with
    HICON hIconSm = nullptr;         // small icon
};

// The pixel format request of the window's drawing surface, field for field as WGL has it.
struct PIXELFORMATDESCRIPTOR {
    WORD nSize;            // sizeof(PIXELFORMATDESCRIPTOR)
    WORD nVersion;         // 1
    DWORD dwFlags;         // PFD_* flags
    BYTE iPixelType;       // PFD_TYPE_RGBA
    BYTE cColorBits;       // bits per pixel of the colour buffer, alpha excluded
    BYTE cRedBits;         // bits
    BYTE cRedShift;        // bits
    BYTE cGreenBits;       // bits
    BYTE cGreenShift;      // bits
    BYTE cBlueBits;        // bits
    BYTE cBlueShift;       // bits
    BYTE cAlphaBits;       // bits of destination alpha
    BYTE cAlphaShift;      // bits
    BYTE cAccumBits;       // bits of the accumulation buffer
    BYTE cAccumRedBits;    // bits
    BYTE cAccumGreenBits;  // bits
    BYTE cAccumBlueBits;   // bits
    BYTE cAccumAlphaBits;  // bits
    BYTE cDepthBits;       // bits of the depth buffer
    BYTE cStencilBits;     // bits of the stencil buffer
    BYTE cAuxBuffers;      // auxiliary buffers
    BYTE iLayerType;       // PFD_MAIN_PLANE
    BYTE bReserved;        // overlay and underlay planes
    DWORD dwLayerMask;     // unused
    DWORD dwVisibleMask;   // transparent colour of an underlay plane
    DWORD dwDamageMask;    // unused
};

// Registers a window class; 0 when the name is empty or taken, or the procedure is missing.
ATOM RegisterClassExA(const WNDCLASSEXA* windowClass);

// One of the system's predefined icons or cursors (IDI_*, IDC_*); null for any other name.
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);

// Grows a client rectangle to the outer rectangle of a window with these styles. The window
// manager draws the frame outside the client area here, so the rectangle stays as it is.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);

// Creates a hidden window of the given outer size at (x, y). Before it returns the class's
// procedure receives WM_CREATE and then WM_SIZE with the drawable size. Null on failure.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     void* param);

// Shows the window on the screen (SW_SHOW) or hides it (SW_HIDE); true when it was visible.
BOOL ShowWindow(HWND window, int command);

// Sends WM_PAINT straight to the window procedure when the window has been exposed (showing it
// exposes it), before the first frame, as the desktop does.
BOOL UpdateWindow(HWND window);

// Takes (PM_REMOVE) or looks at (PM_NOREMOVE) the oldest pending message for the window whose
// number lies in first … last (0 … 0: any), or the quit message once it is posted; false when
// nothing is pending. As on the desktop, a window has at most one pending WM_MOUSEMOVE, carrying
// the newest position, and WM_PAINT comes only when nothing else is pending and the window has
// been exposed since DefWindowProcA last handled WM_PAINT. WM_MOUSELEAVE never comes: it is
// only for windows that ask for it, and this program does not.
BOOL PeekMessageA(MSG* message, HWND window, UINT first, UINT last, UINT remove);

// Nothing to translate: character messages are not produced for this program. True for key
// messages, as on the desktop.
BOOL TranslateMessage(const MSG* message);

// Hands the message to its window's procedure and returns what the procedure returned.
LRESULT DispatchMessageA(const MSG* message);

// Default handling for any message a window procedure does not handle itself: WM_PAINT
// validates the window (nothing is drawn), everything else is ignored.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Asks the loop to end: the next peek returns WM_QUIT with the exit code as wParam.
void PostQuitMessage(int exitCode);

// The window's drawing surface; lives as long as the window.
HDC GetDC(HWND window);

// Index of the pixel format closest to the request (1-based, 0 if none fits).
int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request);
BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* request);

// An OpenGL context offering the fixed-function pipeline; null on failure.
HGLRC wglCreateContext(HDC dc);
// Makes the context current on this thread; a null context unbinds the current one.
BOOL wglMakeCurrent(HDC dc, HGLRC context);
BOOL wglDeleteContext(HGLRC context);

// Presents the back buffer, waiting for vertical sync where the driver offers it.
BOOL SwapBuffers(HDC dc);

// Which implementation serves every call above; chosen before the first window is made.
enum class Backend {
    Sdl,       // real windows, input and GL through SDL2
    Scripted,  // no display and no GL: messages come from PostScriptedMessage
};
void UseBackend(Backend backend);

// Test hooks of the scripted backend. The script is a list of passes: each time the queue is
// found empty, the next entry is delivered (a message, or nothing for an idle pass). Once the
// script has run out, a pass more than kScriptGrace passes later posts quit with code 99, so a
// loop that never ends fails its test instead of hanging it.
namespace scripted {
constexpr int kScriptGrace = 1000;
constexpr int kScriptExhaustedCode = 99;
// Appends a message for the last created window, as if the window system had posted it.
void PostScriptedMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// Appends a pass on which nothing arrives.
void PostScriptedIdle();
// Calls to the backend since the last reset, one short line each ("SwapBuffers", ...).
const std::vector<std::string>& CallLog();
// Forgets windows, classes, queued messages, the script, the quit request and the call log.
void Reset();
}  // namespace scripted

}  // namespace platform

// The program's entry, as the desktop calls it: the module, no previous instance, the command
// line (never read here) and how to show the window first. On Linux the platform's main() calls
// it with an empty command line.
int WINAPI WinMain(platform::HINSTANCE instance, platform::HINSTANCE previousInstance,
                   platform::LPSTR commandLine, int showCommand);

#endif  // _WIN32
