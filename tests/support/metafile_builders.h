// EMF and WMF files built record by record: a header, a drawing, any number of copies of further
// records, and the end record, with the header's sizes and counts made true to what follows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/bytes.h"

namespace testing_support {

// ---------------------------------------------------------------------------------------------
// EMF

constexpr std::uint32_t kEmrHeader = 1;
constexpr std::uint32_t kEmrEof = 14;
constexpr std::uint32_t kEmrMoveToEx = 27;
constexpr std::uint32_t kEmrSaveDc = 33;
constexpr std::uint32_t kEmrRestoreDc = 34;
constexpr std::uint32_t kEmrSetWorldTransform = 35;
constexpr std::uint32_t kEmrSelectObject = 37;
constexpr std::uint32_t kEmrCreatePen = 38;
constexpr std::uint32_t kEmrCreateBrushIndirect = 39;
constexpr std::uint32_t kEmrEllipse = 42;
constexpr std::uint32_t kEmrRectangle = 43;
constexpr std::uint32_t kEmrLineTo = 54;

struct EmfRecord {
    std::uint32_t type = 0;             // EMR_ record type
    std::vector<std::uint32_t> params;  // its parameters, 4 bytes each
};

void AppendEmfRecord(Bytes& out, const EmfRecord& record);

// Sets the header's nBytes to the file's size and its nRecords to records.
void FinishEmf(Bytes& out, std::uint32_t records);

// Brush 1 solid red (COLORREF 0x000000FF), selected, and a rectangle over the top half of the
// 100 × 100 reference device (y grows downward in EMF device space).
std::vector<EmfRecord> EmfRedTopHalf();

// What an EMF holds, for a reference device of 100 × 100 pixels and 100 × 100 mm.
struct EmfLayout {
    std::int32_t bounds[4] = {0, 0, 99, 99};     // rclBounds, device pixels: l, t, r, b
    std::int32_t frame[4] = {0, 0, 9900, 9900};  // rclFrame, HIMETRIC: l, t, r, b
    std::uint32_t headerBytes = 88;              // nSize of EMR_HEADER
    std::vector<EmfRecord> drawing = EmfRedTopHalf();
    std::vector<EmfRecord> body = {};  // written repeat times after the drawing
    std::size_t repeat = 0;
};

// The header, the drawing, repeat copies of body and EMR_EOF.
Bytes MakeEmf(const EmfLayout& layout = {});

// ---------------------------------------------------------------------------------------------
// WMF

constexpr std::uint16_t kMetaEof = 0x0000;
constexpr std::uint16_t kMetaSaveDc = 0x001E;
constexpr std::uint16_t kMetaRestoreDc = 0x0127;
constexpr std::uint16_t kMetaSelectObject = 0x012D;
constexpr std::uint16_t kMetaDibCreatePatternBrush = 0x0142;
constexpr std::uint16_t kMetaDeleteObject = 0x01F0;
constexpr std::uint16_t kMetaSetBkColor = 0x0201;
constexpr std::uint16_t kMetaSetWindowOrg = 0x020B;
constexpr std::uint16_t kMetaSetWindowExt = 0x020C;
constexpr std::uint16_t kMetaLineTo = 0x0213;
constexpr std::uint16_t kMetaMoveTo = 0x0214;
constexpr std::uint16_t kMetaCreatePenIndirect = 0x02FA;
constexpr std::uint16_t kMetaCreateBrushIndirect = 0x02FC;
constexpr std::uint16_t kMetaPolygon = 0x0324;
constexpr std::uint16_t kMetaRectangle = 0x041B;
constexpr std::uint16_t kMetaPolyPolygon = 0x0538;

struct WmfRecord {
    std::uint16_t function = 0;         // META_ function
    std::vector<std::uint16_t> params;  // its parameters, 2 bytes each
};

void AppendWmfRecord(Bytes& out, const WmfRecord& record);

// A window of 0 … 1000 both ways, then brush 0 solid red (COLORREF 0x000000FF, low word first),
// selected.
std::vector<WmfRecord> WmfRedBrush();

// A black rectangle over the whole window, so libwmf's drawn extent is the box, and a red one
// over its top half. Rectangle takes bottom, right, top, left.
std::vector<WmfRecord> WmfHalves();

// What a WMF holds.
struct WmfLayout {
    bool placeable = true;                     // put the placeable header in front
    std::int16_t box[4] = {0, 0, 1000, 1000};  // placeable box, units: l, t, r, b
    std::uint16_t unitsPerInch = 1000;
    std::vector<WmfRecord> drawing = WmfHalves();
    std::vector<WmfRecord> body = {};  // written repeat times after the drawing
    std::size_t repeat = 0;
    bool eof = true;  // end with META_EOF
};

// The placeable header when asked for; the standard header with the file's size, four object
// slots (more than any drawing here uses) and the largest record's size; the drawing, repeat
// copies of body and META_EOF.
Bytes MakeWmf(const WmfLayout& layout = {});

}  // namespace testing_support
