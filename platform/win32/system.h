// Kernel services on Windows: the genuine ones (OutputDebugStringA reaches an attached debugger,
// without line ends; MAX_PATH is the desktop's 260), and the path separator, which is ours.
#pragma once

#include "platform/win32/types.h"

namespace platform {

using ::LPCWSTR;
using ::LPWSTR;
using ::WCHAR;

using ::GetCurrentDirectoryA;
using ::MulDiv;
using ::MultiByteToWideChar;
using ::OutputDebugStringA;
using ::Sleep;

// The separator placed between a directory and a file name.
constexpr char kPathSeparator = '\\';

}  // namespace platform
