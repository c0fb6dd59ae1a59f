// Process services that need no window, with the names and signatures of the Windows kernel:
// the debugger output, a sleep, the current directory, the rounding multiply-divide that size
// conversions use and the conversion of narrow strings to wide ones.
#pragma once

// On Windows the genuine services stand behind these names.
#if defined(_WIN32)
#include "platform/win32/system.h"
#else

#include <cstdint>

#include "platform/types.h"

namespace platform {

using WCHAR = wchar_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;

// Longest path, terminator included, that the path buffers hold. Paths here may be as long as
// the system's own limit, not the 260 characters of the desktop this program was designed for.
constexpr DWORD MAX_PATH = 4096;

// The code page of narrow strings. Here every byte becomes one wide character of the same value
// and back, so a path in any encoding survives the round trip to the picture decoder.
constexpr UINT CP_ACP = 0;

// The separator placed between a directory and a file name.
constexpr char kPathSeparator = '/';

// Writes one text to the debugger output (standard error), unchanged, one text per line.
void OutputDebugStringA(LPCSTR text);

// Suspends the thread for the given number of milliseconds.
void Sleep(DWORD milliseconds);

// Copies the current directory with its terminator into buffer and returns its length without
// the terminator; when bufferLength is too small, returns the length needed with the terminator
// and copies nothing; 0 when it cannot be read.
DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);

// number × numerator ÷ denominator in 64 bits, rounded half away from zero; -1 when the
// denominator is 0 or the result does not fit in 32 bits.
int MulDiv(int number, int numerator, int denominator);

// Converts byteCount bytes of text (-1: up to and including its terminator) to wide characters
// in the code page; returns the characters written (or needed, when wideCount is 0), 0 when the
// buffer is too small or the code page unknown.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int byteCount, LPWSTR wide,
                        int wideCount);

}  // namespace platform

#endif  // _WIN32
