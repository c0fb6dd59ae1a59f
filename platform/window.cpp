// Window classes, windows, the message queue and context handles, over whichever backend is
// in use.
#include <deque>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/window_internal.h"

namespace platform {

// A predefined icon or cursor, named as LoadIconA and LoadCursorA name it.
struct IconRecord {
    LPCSTR name;  // IDI_* value
};
struct CursorRecord {
    LPCSTR name;  // IDC_* value
};

namespace {

struct WindowSystem {
    const WindowBackendOps* ops = &SdlBackendOps();  // backend serving every call
    std::map<std::string, WNDPROC> classes;          // registered class name → procedure
    std::vector<std::unique_ptr<Window>> windows;    // every window made, kept to the end
    std::deque<MSG> queue;                           // posted messages, oldest first
    bool quitPosted = false;                         // PostQuitMessage called, not yet taken
    int quitCode = 0;                                // exit code carried by WM_QUIT
};

WindowSystem& System() {
    static WindowSystem system;
    return system;
}

// Which messages a peek may take: those for one window (or any, for null) in a number range
// (0 … 0: every number).
struct MessageFilter {
    HWND window;  // null: every window
    UINT first;   // lowest message number taken
    UINT last;    // highest message number taken
};

bool Passes(const MSG& message, const MessageFilter& filter) {
    if (filter.window != nullptr && message.hwnd != filter.window) {
        return false;
    }
    if (filter.first == 0 && filter.last == 0) {
        return true;
    }
    return message.message >= filter.first && message.message <= filter.last;
}

bool TakeQueued(MSG& message, const MessageFilter& filter, UINT remove) {
    std::deque<MSG>& queue = System().queue;
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (Passes(*it, filter)) {
            message = *it;
            if ((remove & PM_REMOVE) != 0) {
                queue.erase(it);
            }
            return true;
        }
    }
    return false;
}

// The quit message comes ahead of anything still queued, whatever the filter, as the desktop
// hands the thread's quit message to any peek.
bool TakeQuit(MSG& message, UINT remove) {
    WindowSystem& system = System();
    if (!system.quitPosted) {
        return false;
    }
    if ((remove & PM_REMOVE) != 0) {
        system.quitPosted = false;
    }
    message = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(system.quitCode), 0, 0, POINT{}};
    return true;
}

// WM_PAINT is not queued: it comes only when nothing else is pending and a window the filter
// takes has been exposed since its last paint, one message for any number of exposures. It
// stays due until the window procedure's default handling validates the window.
bool TakePaint(MSG& message, const MessageFilter& filter) {
    const MSG probe{nullptr, WM_PAINT, 0, 0, 0, POINT{}};
    for (const std::unique_ptr<Window>& window : System().windows) {
        MSG candidate = probe;
        candidate.hwnd = window.get();
        if (window->needsPaint && Passes(candidate, filter)) {
            message = candidate;
            return true;
        }
    }
    return false;
}

}  // namespace

void UseBackend(Backend backend) {
    System().ops = backend == Backend::Sdl ? &SdlBackendOps() : &ScriptedBackendOps();
}

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass) {
    if (windowClass == nullptr || windowClass->cbSize != sizeof(WNDCLASSEXA) ||
        windowClass->lpszClassName == nullptr || windowClass->lpszClassName[0] == '\0' ||
        windowClass->lpfnWndProc == nullptr) {
        return 0;
    }
    WindowSystem& system = System();
    if (!system.classes.emplace(windowClass->lpszClassName, windowClass->lpfnWndProc).second) {
        return 0;
    }
    // Atoms of registered classes count up from the first one the desktop hands out.
    return static_cast<ATOM>(0xC000u + system.classes.size() - 1u);
}

HICON LoadIconA(HINSTANCE, LPCSTR name) {
    // The window manager shows its own icon for the window; the handles only have to exist.
    static IconRecord application{IDI_APPLICATION};
    static IconRecord logo{IDI_WINLOGO};
    if (name == IDI_APPLICATION) {
        return &application;
    }
    return name == IDI_WINLOGO ? &logo : nullptr;
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) {
    static CursorRecord arrow{IDC_ARROW};
    return name == IDC_ARROW ? &arrow : nullptr;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD, BOOL, DWORD) {
    return rect != nullptr ? 1 : 0;
}

HWND CreateWindowExA(DWORD, LPCSTR className, LPCSTR windowName, DWORD, int x, int y, int width,
                     int height, HWND, HMENU, HINSTANCE, void*) {
    WindowSystem& system = System();
    if (className == nullptr || width < 0 || height < 0) {
        return nullptr;
    }
    const auto found = system.classes.find(className);
    if (found == system.classes.end()) {
        return nullptr;
    }
    std::unique_ptr<Window> window(new (std::nothrow) Window);
    if (!window) {
        return nullptr;
    }
    // With no frame drawn by the program (AdjustWindowRectEx adds none), the outer size is the
    // client size.
    window->windowProc = found->second;
    window->clientWidth = width;
    window->clientHeight = height;
    window->dc.window = window.get();
    if (!system.ops->createNative(*window, className, windowName == nullptr ? "" : windowName, x,
                                  y)) {
        return nullptr;
    }
    Window* created = window.get();
    system.windows.push_back(std::move(window));
    // As on the desktop this program was designed for, creation delivers WM_CREATE and then a
    // first WM_SIZE before it returns, so the projection is set before the first frame.
    SendMessageA(created, WM_CREATE, 0, 0);
    int drawableWidth = 0;
    int drawableHeight = 0;
    system.ops->drawableSize(*created, drawableWidth, drawableHeight);
    SendMessageA(created, WM_SIZE, 0, MAKELPARAM(drawableWidth, drawableHeight));
    return created;
}

BOOL ShowWindow(HWND window, int command) {
    if (window == nullptr) {
        return 0;
    }
    const bool wasVisible = window->visible;
    if (command != SW_HIDE && !wasVisible) {
        // Showing exposes the whole client area, as on the desktop.
        window->needsPaint = true;
        System().ops->show(*window);
        window->visible = true;
    }
    return wasVisible ? 1 : 0;
}

BOOL UpdateWindow(HWND window) {
    if (window == nullptr) {
        return 0;
    }
    // As on the desktop, an exposed window gets its WM_PAINT at once, past the queue.
    if (window->needsPaint) {
        SendMessageA(window, WM_PAINT, 0, 0);
    }
    return 1;
}

BOOL PeekMessageA(MSG* message, HWND window, UINT first, UINT last, UINT remove) {
    if (message == nullptr) {
        return 0;
    }
    WindowSystem& system = System();
    const MessageFilter filter{window, first, last};
    if (TakeQuit(*message, remove)) {
        return 1;
    }
    if (TakeQueued(*message, filter, remove)) {
        return 1;
    }
    system.ops->pumpEvents();
    if (TakeQuit(*message, remove)) {
        return 1;
    }
    if (TakeQueued(*message, filter, remove)) {
        return 1;
    }
    return TakePaint(*message, filter) ? 1 : 0;
}

BOOL TranslateMessage(const MSG* message) {
    return message != nullptr &&
                   (message->message == WM_KEYDOWN || message->message == WM_KEYUP ||
                    message->message == WM_SYSKEYDOWN || message->message == WM_SYSKEYUP)
               ? 1
               : 0;
}

LRESULT DispatchMessageA(const MSG* message) {
    if (message == nullptr || message->hwnd == nullptr) {
        return 0;
    }
    return message->hwnd->windowProc(message->hwnd, message->message, message->wParam,
                                     message->lParam);
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
    // Painting nothing still validates the window, as the desktop's default painting does.
    if (message == WM_PAINT && window != nullptr) {
        window->needsPaint = false;
    }
    return 0;
}

void PostQuitMessage(int exitCode) {
    System().quitPosted = true;
    System().quitCode = exitCode;
}

HDC GetDC(HWND window) {
    return window == nullptr ? nullptr : &window->dc;
}

int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request) {
    // The window's surface is made with the one format this program asks for (the backend has
    // to choose it before the native window exists), so any request that format satisfies
    // gets it.
    constexpr DWORD kOffered = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    if (dc == nullptr || dc->window == nullptr || request == nullptr ||
        (request->dwFlags & ~kOffered) != 0 || request->iPixelType != PFD_TYPE_RGBA ||
        request->cColorBits > 32 || request->cDepthBits > 24 || request->cStencilBits > 8 ||
        request->cAlphaBits > 8) {
        return 0;
    }
    return 1;
}

BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR*) {
    if (dc == nullptr || dc->window == nullptr || format != 1 || dc->pixelFormat != 0) {
        return 0;
    }
    dc->pixelFormat = format;
    return 1;
}

HGLRC wglCreateContext(HDC dc) {
    if (dc == nullptr || dc->window == nullptr) {
        return nullptr;
    }
    void* native = System().ops->createContext(*dc->window);
    if (native == nullptr) {
        return nullptr;
    }
    HGLRC context = new (std::nothrow) RenderContext;
    if (context == nullptr) {
        System().ops->deleteContext(native);
        return nullptr;
    }
    context->native = native;
    context->dc = dc;
    return context;
}

BOOL wglMakeCurrent(HDC dc, HGLRC context) {
    if (context == nullptr) {
        return System().ops->makeCurrent(nullptr, nullptr) ? 1 : 0;
    }
    if (dc == nullptr || dc->window == nullptr) {
        return 0;
    }
    return System().ops->makeCurrent(dc->window, context->native) ? 1 : 0;
}

BOOL wglDeleteContext(HGLRC context) {
    if (context == nullptr) {
        return 0;
    }
    System().ops->deleteContext(context->native);
    delete context;
    return 1;
}

BOOL SwapBuffers(HDC dc) {
    if (dc == nullptr || dc->window == nullptr) {
        return 0;
    }
    return System().ops->swap(*dc->window) ? 1 : 0;
}

void QueueMessage(Window* window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        if (window != nullptr) {
            window->needsPaint = true;
        }
        return;
    }
    std::deque<MSG>& queue = System().queue;
    if (message == WM_MOUSEMOVE) {
        // One pending move per window, the newest: a 1000 Hz mouse read at 60 frames a second
        // would otherwise leave a drag scrolling for seconds after the hand stops, with keys
        // waiting behind the moves. The move keeps the place of the first one not yet taken, so
        // whatever was queued after that still comes after it.
        for (MSG& pending : queue) {
            if (pending.hwnd == window && pending.message == WM_MOUSEMOVE) {
                pending.wParam = wParam;
                pending.lParam = lParam;
                return;
            }
        }
    }
    queue.push_back(MSG{window, message, wParam, lParam, 0, POINT{}});
}

LRESULT SendMessageA(Window* window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == nullptr) {
        return 0;
    }
    return window->windowProc(window, message, wParam, lParam);
}

Window* LastWindow() {
    WindowSystem& system = System();
    return system.windows.empty() ? nullptr : system.windows.back().get();
}

void ResetWindowSystem() {
    WindowSystem& system = System();
    system.classes.clear();
    system.windows.clear();
    system.queue.clear();
    system.quitPosted = false;
    system.quitCode = 0;
}

}  // namespace platform
