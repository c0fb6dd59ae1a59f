// The bitmap side of GDI on Windows: the genuine memory device context, resolution query and
// DIB section, and the picture decoders' pixel budget, which is ours.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

namespace platform {

// Largest bitmap section the picture path makes: 2^26 pixels, 256 MiB at 4 bytes each, as on
// Linux, where it also bounds what the decoders allocate.
constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{1} << 26;

using ::BITMAPINFO;
using ::BITMAPINFOHEADER;
using ::HANDLE;
using ::HBITMAP;
using ::HGDIOBJ;
using ::RGBQUAD;

using ::CreateCompatibleDC;
using ::CreateDIBSection;
using ::DeleteDC;
using ::DeleteObject;
using ::GdiFlush;
using ::GetDeviceCaps;
using ::SelectObject;

}  // namespace platform
