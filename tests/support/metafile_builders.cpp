/*
 * Builds EMF and WMF files as little-endian byte streams. The header is laid down first at fixed
 * offsets, each record is appended with AppendEmfRecord or AppendWmfRecord, and the header's size
 * and count fields are patched last, once the whole length is known. Anyone appending EMF records
 * by hand must call FinishEmf after the last one.
 */
#include "support/metafile_builders.h"

#include <algorithm>
#include <cstring>

namespace testing_support {

// ---------------------------------------------------------------------------------------------
// EMF

void AppendEmfRecord(Bytes& out, const EmfRecord& record) {
    // An EMF record is its type, then its size in bytes counting the 8 bytes of type and size,
    // then the parameters. A rectangle's four parameters give 8 + 16 = 24 bytes.
    PutLe32(out, record.type);
    PutLe32(out, static_cast<std::uint32_t>(8 + 4 * record.params.size()));
    for (const std::uint32_t value : record.params) {
        PutLe32(out, value);
    }
}

void FinishEmf(Bytes& out, std::uint32_t records) {
    // nBytes sits at offset 48 and nRecords at 52. Because the size is taken from out.size(), this
    // must run after the last record is appended.
    SetLe32(out, 48, static_cast<std::uint32_t>(out.size()));
    SetLe32(out, 52, records);
}

std::vector<EmfRecord> EmfRedTopHalf() {
    // The parameters are the handle index 1, style 0 (solid), the colour with red in its low byte,
    // and hatch 0.
    return {{kEmrCreateBrushIndirect, {1, 0, 0x000000FF, 0}},
            {kEmrSelectObject, {1}},
            {kEmrRectangle, {0, 0, 100, 50}}};
}

Bytes MakeEmf(const EmfLayout& layout) {
    // The header is zero-filled to headerBytes, so any field not set below stays 0, and the first
    // record starts at offset headerBytes.
    Bytes out(layout.headerBytes, 0);
    SetLe32(out, 0, kEmrHeader);
    SetLe32(out, 4, layout.headerBytes);
    // bounds fill offsets 8 to 23 and frame fills 24 to 39, each in the order l, t, r, b.
    for (std::size_t i = 0; i < 4; ++i) {
        SetLe32(out, 8 + 4 * i, static_cast<std::uint32_t>(layout.bounds[i]));
        SetLe32(out, 24 + 4 * i, static_cast<std::uint32_t>(layout.frame[i]));
    }
    std::memcpy(out.data() + 40, " EMF", 4);
    SetLe32(out, 44, 0x10000);  // nVersion
    SetLe16(out, 56, 2);        // nHandles: the stock slot and one brush
    SetLe32(out, 72, 100);      // szlDevice
    SetLe32(out, 76, 100);
    SetLe32(out, 80, 100);  // szlMillimeters
    SetLe32(out, 84, 100);
    // The count starts at 1 because the header is itself a record.
    std::uint32_t records = 1;
    for (const EmfRecord& record : layout.drawing) {
        AppendEmfRecord(out, record);
        ++records;
    }
    for (std::size_t i = 0; i < layout.repeat; ++i) {
        for (const EmfRecord& record : layout.body) {
            AppendEmfRecord(out, record);
            ++records;
        }
    }
    // The EOF parameters are no palette entries, a palette offset of 16, and a last size of 20,
    // which is this record's own size (8 + 12).
    AppendEmfRecord(out, {kEmrEof, {0, 16, 20}});
    // The + 1 counts EOF. With the default three drawing records and no body, nRecords is 1 + 3 +
    // 1 = 5.
    FinishEmf(out, records + 1);
    return out;
}

// ---------------------------------------------------------------------------------------------
// WMF

void AppendWmfRecord(Bytes& out, const WmfRecord& record) {
    // A WMF record's size is in 16-bit words: two for the size field and one for the function,
    // plus one per parameter. A rectangle is 3 + 4 = 7 words, or 14 bytes.
    PutLe32(out, static_cast<std::uint32_t>(3 + record.params.size()));
    PutLe16(out, record.function);
    for (const std::uint16_t value : record.params) {
        PutLe16(out, value);
    }
}

std::vector<WmfRecord> WmfRedBrush() {
    // The brush parameters are style 0, colour low word 0x00FF (red), high word 0, and hatch 0.
    return {{kMetaSetWindowOrg, {0, 0}},
            {kMetaSetWindowExt, {1000, 1000}},
            {kMetaCreateBrushIndirect, {0, 0x00FF, 0x0000, 0}},
            {kMetaSelectObject, {0}}};
}

// Rectangle {500, 1000, 0, 0} runs from top 0 to bottom 500 across the full width. Deleting object
// 0 frees the black brush's slot, so the red brush is created into slot 0 again.
std::vector<WmfRecord> WmfHalves() {
    return {{kMetaSetWindowOrg, {0, 0}},
            {kMetaSetWindowExt, {1000, 1000}},
            {kMetaCreateBrushIndirect, {0, 0x0000, 0x0000, 0}},
            {kMetaSelectObject, {0}},
            {kMetaRectangle, {1000, 1000, 0, 0}},
            {kMetaDeleteObject, {0}},
            {kMetaCreateBrushIndirect, {0, 0x00FF, 0x0000, 0}},
            {kMetaSelectObject, {0}},
            {kMetaRectangle, {500, 1000, 0, 0}}};
}

Bytes MakeWmf(const WmfLayout& layout) {
    Bytes out;
    if (layout.placeable) {
        // The placeable header is 22 bytes: key, handle, four box words, units, reserved and
        // checksum.
        PutLe32(out, 0x9AC6CDD7);
        PutLe16(out, 0);  // handle
        for (const std::int16_t value : layout.box) {
            PutLe16(out, static_cast<std::uint16_t>(value));
        }
        PutLe16(out, layout.unitsPerInch);
        PutLe32(out, 0);  // reserved
        PutLe16(out, 0);  // checksum, unchecked
    }
    // The standard header's fields are addressed from here, so its file size leaves out the
    // placeable header.
    const std::size_t header = out.size();
    PutLe16(out, 1);       // in memory
    PutLe16(out, 9);       // header words
    PutLe16(out, 0x0300);  // version
    // This is the file size in words, at header + 6.
    PutLe32(out, 0);       // file size in words, set below
    PutLe16(out, 4);       // object slots
    // This is the largest record in words, at header + 12; the 18-byte header ends with a zero
    // parameter count.
    PutLe32(out, 0);       // largest record in words, set below
    PutLe16(out, 0);
    std::size_t largest = 0;
    // largest is kept in words, the same unit the header field uses.
    const auto append = [&](const WmfRecord& record) {
        AppendWmfRecord(out, record);
        largest = std::max(largest, 3 + record.params.size());
    };
    for (const WmfRecord& record : layout.drawing) {
        append(record);
    }
    for (std::size_t i = 0; i < layout.repeat; ++i) {
        for (const WmfRecord& record : layout.body) {
            append(record);
        }
    }
    // With eof false the file ends on the last drawing or body record, with no META_EOF.
    if (layout.eof) {
        append({kMetaEof, {}});
    }
    // With the defaults the sizes are 9 header words, 50 words of WmfHalves and 3 of EOF, so 62.
    // The largest record is 7 words.
    SetLe32(out, header + 6, static_cast<std::uint32_t>((out.size() - header) / 2));
    SetLe32(out, header + 12, static_cast<std::uint32_t>(largest));
    return out;
}

}  // namespace testing_support
