// The format table, built from the format list, and decoding in this process through it.
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "decode/formats/decoder.h"

namespace decode {

namespace {

// What the decoder keeps of each row of the list.
struct FormatEntry {
    const Backend* backend;  // its decoder
    void (*warmUp)();        // loads what its library loads lazily, before confinement
    Rights rights;           // what its worker may do beyond decoding from memory
    Conversion conversion;   // what the program runs its files through before a worker opens them
};

constexpr FormatEntry kFormatTable[] = {
#define VARNOLT_FORMAT_ENTRY(id, name, recogniser, backend, warmUp, rights, conversion, desktop) \
    {&backend, warmUp, rights, conversion},
    VARNOLT_PICTURE_FORMATS(VARNOLT_FORMAT_ENTRY)
#undef VARNOLT_FORMAT_ENTRY
};
static_assert(sizeof kFormatTable / sizeof kFormatTable[0] == kPictureFormatCount,
              "one entry per format of the list");

// A test's format, tried after the list's.
struct TestFormat {
    bool (*matches)(const std::uint8_t* data, std::size_t size) = nullptr;
    const Backend* backend = nullptr;
    Rights rights = kDecodeOnly;
};
TestFormat gTestFormat;

// The entry for a format number, the test's included; null past them.
const Backend* BackendOf(PictureFormat format, Rights& rights) {
    const auto index = static_cast<std::uint32_t>(format);
    if (index < kPictureFormatCount) {
        rights = kFormatTable[index].rights;
        return kFormatTable[index].backend;
    }
    if (index == kPictureFormatCount && gTestFormat.backend != nullptr) {
        rights = gTestFormat.rights;
        return gTestFormat.backend;
    }
    rights = AllRights();
    return nullptr;
}

}  // namespace

void WarmUpNothing() {}

void PictureBytesDeleter::operator()(std::uint8_t* bytes) const {
    if (mappedBytes != 0) {
        munmap(bytes, mappedBytes);
    } else {
        delete[] bytes;
    }
}

PictureBytes CopyPictureBytes(const std::uint8_t* data, std::size_t size) {
    PictureBytes bytes(new (std::nothrow) std::uint8_t[size == 0 ? 1 : size]);
    if (bytes && size != 0) {
        std::memcpy(bytes.get(), data, size);
    }
    return bytes;
}

const char* DescribeResult(PictureResult result) {
    switch (result) {
        case PictureResult::Ok:
            return "ok";
        case PictureResult::OpenFailed:
            return "cannot be read";
        case PictureResult::UnknownFormat:
            return "not a picture format the decoder knows";
        case PictureResult::Corrupt:
            return "corrupt or truncated";
        case PictureResult::TooLarge:
            return "too large";
        case PictureResult::OutOfMemory:
            return "out of memory";
        case PictureResult::Lost:
            return "lost with its worker";
    }
    return "unknown result";
}

std::uint32_t FormatCount() {
    return kPictureFormatCount + (gTestFormat.backend != nullptr ? 1 : 0);
}

PictureFormat RecogniseForDecoding(const std::uint8_t* data, std::size_t size) {
    const PictureFormat format = RecognisePicture(data, size);
    if (format == PictureFormat::Unknown && gTestFormat.matches != nullptr &&
        gTestFormat.matches(data, size)) {
        return static_cast<PictureFormat>(kPictureFormatCount);
    }
    return format;
}

Rights RightsOf(PictureFormat format) {
    Rights rights = kDecodeOnly;
    BackendOf(format, rights);
    return rights;
}

Rights AllRights() {
    std::uint32_t rights = gTestFormat.rights;
    for (const FormatEntry& entry : kFormatTable) {
        rights |= entry.rights;
    }
    return static_cast<Rights>(rights);
}

Conversion ConversionOf(PictureFormat format) {
    const auto index = static_cast<std::uint32_t>(format);
    return index < kPictureFormatCount ? kFormatTable[index].conversion : kDirect;
}

void WarmUpFormats() {
    for (std::size_t i = 0; i < kPictureFormatCount; ++i) {
        // Formats that share a library share its warm-up; once is enough.
        const auto earlier =
            std::find_if(kFormatTable, kFormatTable + i,
                         [i](const FormatEntry& e) { return e.warmUp == kFormatTable[i].warmUp; });
        if (earlier == kFormatTable + i) {
            kFormatTable[i].warmUp();
        }
    }
}

void RegisterFormatForTesting(bool (*matches)(const std::uint8_t* data, std::size_t size),
                              const Backend* backend, Rights rights) {
    gTestFormat.matches = matches;
    gTestFormat.backend = backend;
    gTestFormat.rights = rights;
}

PictureResult OpenInThisProcess(PictureFormat format, PictureBytes bytes, std::size_t size,
                                DecodedPicturePtr& picture, PictureBytes converted,
                                std::size_t convertedSize) {
    Rights rights = kDecodeOnly;
    const Backend* backend = BackendOf(format, rights);
    if (backend == nullptr) {
        return PictureResult::UnknownFormat;
    }
    if (!bytes) {
        return PictureResult::OutOfMemory;
    }
    DecodedPicturePtr opened(new (std::nothrow) DecodedPicture);
    if (!opened) {
        return PictureResult::OutOfMemory;
    }
    opened->format = format;
    opened->backend = backend;
    opened->bytes = std::move(bytes);
    opened->size = size;
    opened->converted = std::move(converted);
    opened->convertedSize = convertedSize;
    const PictureResult result = backend->open(*opened);
    if (result != PictureResult::Ok) {
        return result;
    }
    picture = std::move(opened);
    return PictureResult::Ok;
}

PictureResult RenderInThisProcess(DecodedPicture& picture, std::uint8_t* pixels, int width,
                                  int height) {
    if (pixels == nullptr || !PixelCountAllowed(width, height)) {
        return PictureResult::TooLarge;
    }
    return picture.backend->render(picture, pixels, width, height);
}

void SetBitmapSize(DecodedPicture& picture, std::int32_t width, std::int32_t height,
                   Orientation orientation) {
    if (SwapsSides(orientation)) {
        std::swap(width, height);
    }
    picture.pixelWidth = width;
    picture.pixelHeight = height;
    picture.widthHimetric =
        static_cast<std::int32_t>(HimetricFromUnits(width, kLogicalPixelsPerInch));
    picture.heightHimetric =
        static_cast<std::int32_t>(HimetricFromUnits(height, kLogicalPixelsPerInch));
}

bool PixelCountAllowed(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0) {
        return false;
    }
    return static_cast<std::uint64_t>(width) <=
           kMaxPicturePixels / static_cast<std::uint64_t>(height);
}

}  // namespace decode
