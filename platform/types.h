// The plain data types of the Windows interfaces this program is written against, with the
// sizes Windows gives them.
#pragma once

// On Windows the genuine services stand behind these names.
#if defined(_WIN32)
#include "platform/win32/types.h"
#else

#include <cstdint>

#define WINAPI
#define CALLBACK

namespace platform {

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using ATOM = std::uint16_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using LPCSTR = const char*;
using LPSTR = char*;
using ULONG = std::uint32_t;

// A drawing surface: a window's, or a memory context drawing into a bitmap.
struct DeviceContext;
using HDC = DeviceContext*;

struct POINT {
    LONG x = 0;  // pixels
    LONG y = 0;  // pixels
};

struct RECT {
    LONG left = 0;    // pixels
    LONG top = 0;     // pixels
    LONG right = 0;   // pixels, one past the last column
    LONG bottom = 0;  // pixels, one past the last row
};
using LPCRECT = const RECT*;

}  // namespace platform

#endif  // _WIN32
