// What the bitmap services share with the code that draws into bitmaps (the picture decoder).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/gdi.h"

namespace platform {

struct FreeDeleter {
    void operator()(std::uint8_t* bytes) const { std::free(bytes); }
};
// Bitmap bits from calloc: large sizes come as untouched zero pages.
using BitmapStorage = std::unique_ptr<std::uint8_t, FreeDeleter>;

struct Bitmap {
    int width = 0;                          // pixels
    int height = 0;                         // pixels
    std::uint8_t* bits = nullptr;           // width × height pixels of 4 bytes, rows bottom-up
    std::size_t bytes = 0;                  // bytes at bits
    bool stock = false;                     // the 1 × 1 bitmap a memory context starts with
    DeviceContext* selectedInto = nullptr;  // the memory context it is selected into, if any
    BitmapStorage storage;                  // owns bits, unless stock
    std::size_t storageBytes = 0;           // bytes owned by storage, at least bytes
};

// The bitmap selected into a memory context; null for a window's surface or a bad handle.
Bitmap* SelectedBitmap(HDC dc);

}  // namespace platform
