// The plain data types of the Windows interfaces, on Windows: the genuine ones, also reachable
// through namespace platform as the shared code names some of them there. (NOMINMAX and
// WIN32_LEAN_AND_MEAN are set for the whole Windows build, so <windows.h> neither defines min
// and max nor pulls in the rarely used parts, whichever header includes it first.)
#pragma once

#include <windows.h>

namespace platform {

using ::ATOM;
using ::BOOL;
using ::BYTE;
using ::DWORD;
using ::HDC;
using ::LONG;
using ::LPARAM;
using ::LPCRECT;
using ::LPCSTR;
using ::LPSTR;
using ::LRESULT;
using ::POINT;
using ::RECT;
using ::UINT;
using ::ULONG;
using ::WORD;
using ::WPARAM;

}  // namespace platform
