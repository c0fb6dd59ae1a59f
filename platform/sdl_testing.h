// Test hooks of the SDL backend (Linux only): native events pushed into SDL's own queue, which
// the next PeekMessageA translates exactly as it translates events from the display, so tests
// reach the one translating switch without seeing SDL themselves.
#pragma once

#include "platform/window.h"

namespace platform::sdl_testing {

// Modifier keys held with a pushed key, as bits.
constexpr unsigned kShift = 1;
constexpr unsigned kCtrl = 2;
constexpr unsigned kAlt = 4;

// A key pressed (down) or released, named as SDL names keys ("Left", "F10", "A", "Keypad 5");
// repeat marks an auto-repeated press. False when the name is unknown or SDL refuses the event.
bool PushKey(HWND window, const char* keyName, bool down, unsigned modifiers, bool repeat);

// The pointer moved to client (x, y), with the left button held or not.
bool PushMouseMotion(HWND window, int x, int y, bool leftHeld);

// The wheel turned by notches (positive: away from the user), as the device reports it; flipped
// marks a device whose reported direction is the reverse of the turn ("natural" scrolling).
bool PushMouseWheel(HWND window, int notches, bool flipped);

// Window events of the display.
enum class WindowEvent {
    Exposed,  // part of the window needs drawing again
    Enter,    // the pointer came over the window
    Leave,    // the pointer left the window
};
bool PushWindowEvent(HWND window, WindowEvent event);

// Resizes the native window's client area; the display reports the change as usual.
void ResizeNativeWindow(HWND window, int width, int height);

// Whether contexts made from now on share texture names with the one current when they are
// made, as WGL's share lists let contexts share them.
void ShareNewContextsWithCurrent(bool share);

// Size of the native window's drawable in pixels.
void NativeDrawableSize(HWND window, int& width, int& height);

}  // namespace platform::sdl_testing
