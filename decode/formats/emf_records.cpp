#include "decode/formats/emf_records.h"

#include <cmath>
#include <cstring>

namespace decode {
namespace {

constexpr std::uint32_t kEmrHeader = 1;
constexpr std::uint32_t kEmrEof = 14;
constexpr std::uint32_t kEmrSetWorldTransform = 35;
constexpr std::uint32_t kEmrModifyWorldTransform = 36;

// The fixed part of EMR_HEADER every EMF carries (up to and including szlMillimeters), bytes.
constexpr std::size_t kHeaderMinBytes = 88;

// Smallest record: type and size, bytes.
constexpr std::uint32_t kRecordMinBytes = 8;

// Real drawings stay far below this many records (the largest in our corpus has under 3000); a
// file with more is built to make the converter grind, and is refused before it starts. Every
// record becomes SVG text and then a librsvg node, about 15 µs and 1.5 KB each, so this keeps a
// file to about a second and 100 MB.
constexpr std::size_t kMaxRecords = std::size_t{1} << 16;

// Largest frame side accepted, HIMETRIC (about 168 m). The picture is drawn at texture size
// whatever its frame, so this only keeps every later size computation far from overflow.
constexpr std::int64_t kMaxFrameHimetric = std::int64_t{1} << 24;

// An XFORM: eM11, eM12, eM21, eM22, eDx, eDy as 32-bit floats, bytes.
constexpr std::uint32_t kTransformBytes = 24;

// Largest magnitude of a world transform's four matrix elements. Real files scale by fractions
// or a few hundred at most; librsvg flattens curves into segments in proportion to their
// transformed size, so a shear of 1e18 on a small ellipse takes gigabytes and seconds.
constexpr float kMaxTransformScale = 65536.0f;

// Fields at an offset; the caller has checked the bytes are there.
std::uint32_t ReadU32(const std::uint8_t* data, std::size_t offset) {
    const std::uint8_t* bytes = data + offset;
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::int32_t ReadI32(const std::uint8_t* data, std::size_t offset) {
    return static_cast<std::int32_t>(ReadU32(data, offset));
}

// The rectangle at offset (16 bytes).
EmfRect ReadRect(const std::uint8_t* data, std::size_t offset) {
    return {ReadI32(data, offset), ReadI32(data, offset + 4), ReadI32(data, offset + 8),
            ReadI32(data, offset + 12)};
}

// Reads the header of a file that passed ValidateRecords.
EmfHeader ReadHeader(const std::uint8_t* data) {
    EmfHeader header;
    header.bounds = ReadRect(data, 8);
    header.frame = ReadRect(data, 24);
    header.bytes = ReadU32(data, 48);
    header.devicePixelsX = ReadI32(data, 72);
    header.devicePixelsY = ReadI32(data, 76);
    header.deviceMmX = ReadI32(data, 80);
    header.deviceMmY = ReadI32(data, 84);
    return header;
}

// True when the record's XFORM (at its first parameter) is finite with matrix elements within
// kMaxTransformScale; a record too short to hold one is refused too.
bool TransformSane(const std::uint8_t* record, std::uint32_t recordBytes) {
    if (recordBytes < kRecordMinBytes + kTransformBytes) {
        return false;
    }
    for (std::size_t i = 0; i < 6; ++i) {
        const std::uint32_t bits = ReadU32(record, kRecordMinBytes + 4 * i);
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value) || (i < 4 && std::fabs(value) > kMaxTransformScale)) {
            return false;
        }
    }
    return true;
}

// The description (UTF-16 text) must lie inside the header record. The converter measures its
// first string by scanning for a NUL, which real files do not always store; the scan still ends
// inside the metafile, at the latest in the zero high half of EMR_EOF's type, which the walk
// requires after the header.
bool DescriptionInHeader(const std::uint8_t* data, std::uint32_t headerBytes) {
    const std::uint32_t chars = ReadU32(data, 60);
    const std::uint32_t offset = ReadU32(data, 64);
    if (chars == 0) {
        return true;
    }
    return offset >= kHeaderMinBytes && offset <= headerBytes &&
           chars <= (headerBytes - offset) / 2;
}

// Walks every record from the header to EMR_EOF within nBytes: sizes at least a record header,
// multiples of 4, inside the metafile, one header only, a bounded count, which is left in records.
PictureResult ValidateRecords(const std::uint8_t* data, std::size_t size, std::size_t& records) {
    if (size < kHeaderMinBytes) {
        return PictureResult::Corrupt;
    }
    const std::uint32_t headerBytes = ReadU32(data, 4);
    const std::uint32_t metafileBytes = ReadU32(data, 48);
    if (headerBytes < kHeaderMinBytes || headerBytes % 4 != 0 || metafileBytes > size ||
        headerBytes > metafileBytes || !DescriptionInHeader(data, headerBytes)) {
        return PictureResult::Corrupt;
    }
    std::size_t offset = 0;
    for (std::size_t count = 0; count < kMaxRecords; ++count) {
        if (metafileBytes - offset < kRecordMinBytes) {
            return PictureResult::Corrupt;
        }
        const std::uint32_t type = ReadU32(data, offset);
        const std::uint32_t recordBytes = ReadU32(data, offset + 4);
        if (recordBytes < kRecordMinBytes || recordBytes % 4 != 0 ||
            recordBytes > metafileBytes - offset) {
            return PictureResult::Corrupt;
        }
        if ((count == 0) != (type == kEmrHeader)) {
            return PictureResult::Corrupt;
        }
        if ((type == kEmrSetWorldTransform || type == kEmrModifyWorldTransform) &&
            !TransformSane(data + offset, recordBytes)) {
            return PictureResult::Corrupt;
        }
        if (type == kEmrEof) {
            records = count + 1;
            return PictureResult::Ok;
        }
        offset += recordBytes;
    }
    return PictureResult::TooLarge;
}

}  // namespace

PictureResult CheckEmf(const std::uint8_t* data, std::size_t size, EmfHeader& header,
                       std::size_t& records) {
    const PictureResult walk = ValidateRecords(data, size, records);
    if (walk != PictureResult::Ok) {
        return walk;
    }
    header = ReadHeader(data);
    const std::int64_t width = header.frame.right - header.frame.left;
    const std::int64_t height = header.frame.bottom - header.frame.top;
    // An empty or inverted frame gives no size to stretch from.
    if (width <= 0 || height <= 0) {
        return PictureResult::Corrupt;
    }
    if (width > kMaxFrameHimetric || height > kMaxFrameHimetric) {
        return PictureResult::TooLarge;
    }
    return PictureResult::Ok;
}

bool EmfBoundsEmpty(const EmfHeader& header) {
    return header.bounds.right == header.bounds.left || header.bounds.bottom == header.bounds.top;
}

}  // namespace decode
