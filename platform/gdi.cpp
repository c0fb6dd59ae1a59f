// Memory device contexts and 32-bit bitmap sections for the picture path.
#include "platform/gdi.h"

#include <cstring>
#include <memory>
#include <new>
#include <set>

#include "platform/gdi_internal.h"
#include "platform/window_internal.h"

namespace platform {
namespace {

// Bits of a deleted bitmap, kept for the next bitmap section that fits in them: a fresh 16 MiB
// section costs 4096 page faults before a pixel is drawn.
struct SpareBits {
    BitmapStorage storage;  // null when nothing is kept
    std::size_t bytes = 0;  // bytes owned by storage
};

struct GdiState {
    std::set<Bitmap*> bitmaps;        // every live bitmap section, to tell a handle from garbage
    std::set<DeviceContext*> memory;  // every live memory context
    SpareBits spare;                  // kept from the last deleted bitmap section
};

GdiState& Gdi() {
    static GdiState state;
    return state;
}

bool IsMemoryContext(HDC dc) {
    return dc != nullptr && Gdi().memory.count(dc) != 0;
}

// A memory context starts with this selected, as on the desktop; it is never deleted.
Bitmap* StockBitmap() {
    static std::uint8_t pixel[4] = {};
    static Bitmap stock = [] {
        Bitmap bitmap;
        bitmap.width = 1;
        bitmap.height = 1;
        bitmap.bits = pixel;
        bitmap.bytes = sizeof pixel;
        bitmap.stock = true;
        return bitmap;
    }();
    return &stock;
}

// Zeroed bits of at least bytes, from the spare when it is large enough.
BitmapStorage TakeBits(std::size_t bytes, std::size_t& storageBytes) {
    SpareBits& spare = Gdi().spare;
    if (spare.storage && spare.bytes >= bytes) {
        storageBytes = spare.bytes;
        spare.bytes = 0;
        BitmapStorage reused = std::move(spare.storage);
        std::memset(reused.get(), 0, bytes);
        return reused;
    }
    spare.storage.reset();  // the old and the new bits never exist together
    spare.bytes = 0;
    storageBytes = bytes;
    return BitmapStorage(static_cast<std::uint8_t*>(std::calloc(bytes, 1)));
}

void KeepBits(BitmapStorage storage, std::size_t bytes) {
    SpareBits& spare = Gdi().spare;
    if (bytes > spare.bytes) {
        spare.storage = std::move(storage);
        spare.bytes = bytes;
    }
}

}  // namespace

Bitmap* SelectedBitmap(HDC dc) {
    if (!IsMemoryContext(dc) || dc->selected == nullptr || dc->selected->stock) {
        return nullptr;
    }
    return dc->selected;
}

HDC CreateCompatibleDC(HDC) {
    auto dc = std::make_unique<DeviceContext>();
    dc->selected = StockBitmap();
    Gdi().memory.insert(dc.get());
    return dc.release();
}

int GetDeviceCaps(HDC dc, int index) {
    if (dc == nullptr || (index != LOGPIXELSX && index != LOGPIXELSY)) {
        return 0;
    }
    return kLogicalPixelsPerInch;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD) {
    if (bits != nullptr) {
        *bits = nullptr;
    }
    if (info == nullptr || bits == nullptr || section != nullptr || usage != DIB_RGB_COLORS) {
        return nullptr;
    }
    const BITMAPINFOHEADER& header = info->bmiHeader;
    if (header.biSize != sizeof(BITMAPINFOHEADER) || header.biPlanes != 1 ||
        header.biBitCount != 32 || header.biCompression != BI_RGB || header.biWidth <= 0 ||
        header.biHeight <= 0) {
        return nullptr;
    }
    const auto pixels =
        static_cast<std::uint64_t>(header.biWidth) * static_cast<std::uint64_t>(header.biHeight);
    if (pixels > kMaxPicturePixels) {
        return nullptr;
    }
    auto bitmap = std::make_unique<Bitmap>();
    bitmap->width = header.biWidth;
    bitmap->height = header.biHeight;
    bitmap->bytes = static_cast<std::size_t>(pixels) * 4;
    bitmap->storage = TakeBits(bitmap->bytes, bitmap->storageBytes);
    if (!bitmap->storage) {
        return nullptr;
    }
    bitmap->bits = bitmap->storage.get();
    *bits = bitmap->bits;
    Gdi().bitmaps.insert(bitmap.get());
    return bitmap.release();
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    auto* bitmap = static_cast<Bitmap*>(object);
    const bool known = bitmap == StockBitmap() || Gdi().bitmaps.count(bitmap) != 0;
    if (!IsMemoryContext(dc) || !known || (bitmap->selectedInto != nullptr && !bitmap->stock)) {
        return nullptr;
    }
    Bitmap* previous = dc->selected;
    if (previous != nullptr && !previous->stock) {
        previous->selectedInto = nullptr;
    }
    dc->selected = bitmap;
    if (!bitmap->stock) {
        bitmap->selectedInto = dc;
    }
    return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
    auto* bitmap = static_cast<Bitmap*>(object);
    GdiState& gdi = Gdi();
    if (gdi.bitmaps.count(bitmap) == 0 || bitmap->selectedInto != nullptr) {
        return 0;
    }
    gdi.bitmaps.erase(bitmap);
    std::unique_ptr<Bitmap> owned(bitmap);
    KeepBits(std::move(owned->storage), owned->storageBytes);
    return 1;
}

BOOL DeleteDC(HDC dc) {
    if (!IsMemoryContext(dc)) {
        return 0;
    }
    if (dc->selected != nullptr && !dc->selected->stock) {
        dc->selected->selectedInto = nullptr;
    }
    Gdi().memory.erase(dc);
    delete dc;
    return 1;
}

BOOL GdiFlush() {
    return 1;
}

void ReleaseBitmapScratch() {
    SpareBits& spare = Gdi().spare;
    spare.storage.reset();
    spare.bytes = 0;
}

}  // namespace platform
