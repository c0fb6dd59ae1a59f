// What the bitmap services share with the code that draws into bitmaps (the picture decoder).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/gdi.h"
#include "platform/shared_memory.h"

namespace platform {

struct SharedUnmapper {
    void operator()(std::uint8_t* bytes) const { UnmapSharedBuffer(bytes); }
};
// Bitmap bits in shared memory, so that a decoder worker process draws into them directly.
using BitmapStorage = std::unique_ptr<std::uint8_t, SharedUnmapper>;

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

// Completes the drawings still under way into [bits, bits + bytes), or into every bitmap when
// bits is null; installed by the picture decoder when it draws in other processes.
using CompleteDrawingsFunction = void (*)(const std::uint8_t* bits, std::size_t bytes);
void SetDrawingCompletion(CompleteDrawingsFunction complete);

}  // namespace platform
