// A walk over a HEIF file's boxes that reads only counts. Every size comes from the file and is
// checked against what is left of its container before it is used, in 64-bit arithmetic.
#include "decode/formats/heif_items.h"

#include <algorithm>
#include <cstring>

namespace decode {
namespace {

// One box: its type, and where its contents lie.
struct Box {
    char type[4];            // four characters
    std::uint64_t body = 0;  // offset of its contents, after the size and type (and a full
                             // box's version and flags, where the caller skips them)
    std::uint64_t end = 0;   // offset just past it
};

std::uint32_t Read32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

std::uint32_t Read16(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 8 | p[1];
}

// Reads the box at offset, which must lie within end; false when its header does not fit or it
// claims to reach past end.
bool ReadBox(const std::uint8_t* data, std::uint64_t offset, std::uint64_t end, Box& box) {
    if (offset > end || end - offset < 8) {
        return false;
    }
    const std::uint8_t* p = data + offset;
    std::uint64_t size = Read32(p);
    std::memcpy(box.type, p + 4, 4);
    box.body = offset + 8;
    if (size == 1) {  // a 64-bit size follows the type
        if (end - offset < 16) {
            return false;
        }
        size = std::uint64_t{Read32(p + 8)} << 32 | Read32(p + 12);
        box.body = offset + 16;
    } else if (size == 0) {  // to the end of its container
        size = end - offset;
    }
    if (size < box.body - offset || size > end - offset) {
        return false;
    }
    box.end = offset + size;
    return true;
}

bool IsType(const Box& box, const char* type) {
    return std::memcmp(box.type, type, 4) == 0;
}

// The counts of the meta box's children, summed over every box of each kind.
struct Counts {
    std::uint64_t items = 0;       // most items listed by any one kind of box
    std::uint64_t references = 0;  // items named by references, repeats included
};

// A full box's version, or -1 when its version and flags do not fit.
int VersionOf(const std::uint8_t* data, const Box& box) {
    return box.end - box.body < 4 ? -1 : data[box.body];
}

// The count a full box holds first after its version and flags: 16 bits below version wide, 32
// bits from it on; 0 when it does not fit.
std::uint64_t LeadingCount(const std::uint8_t* data, const Box& box, int wide) {
    const int version = VersionOf(data, box);
    const std::uint64_t at = box.body + 4;
    if (version < 0) {
        return 0;
    }
    if (version >= wide) {
        return box.end - at >= 4 ? Read32(data + at) : 0;
    }
    return box.end - at >= 2 ? Read16(data + at) : 0;
}

// The items an item location box lists: after its sizes' two bytes, 16 bits for versions 0 and
// 1, 32 bits for 2.
std::uint64_t LocationCount(const std::uint8_t* data, const Box& box) {
    const int version = VersionOf(data, box);
    const std::uint64_t at = box.body + 6;
    if (version < 0 || box.end < at) {
        return 0;
    }
    if (version >= 2) {
        return box.end - at >= 4 ? Read32(data + at) : 0;
    }
    return box.end - at >= 2 ? Read16(data + at) : 0;
}

// The items named by the references of an item reference box: each reference names its item
// (16 bits in version 0, 32 in 1), then a 16-bit count of the items it refers to.
std::uint64_t ReferenceCount(const std::uint8_t* data, const Box& box) {
    const int version = VersionOf(data, box);
    if (version < 0) {
        return 0;
    }
    const std::uint64_t idBytes = version == 0 ? 2 : 4;
    std::uint64_t count = 0;
    Box reference{};
    for (std::uint64_t at = box.body + 4; ReadBox(data, at, box.end, reference);
         at = reference.end) {
        if (reference.end - reference.body >= idBytes + 2) {
            count += Read16(data + reference.body + idBytes);
        }
    }
    return count;
}

void CountMeta(const std::uint8_t* data, const Box& meta, Counts& counts) {
    std::uint64_t infos = 0;
    std::uint64_t locations = 0;
    std::uint64_t associations = 0;
    Box child{};
    // The meta box is a full box: its children start after the version and flags.
    for (std::uint64_t at = meta.body + 4; ReadBox(data, at, meta.end, child); at = child.end) {
        if (IsType(child, "iinf")) {
            infos += LeadingCount(data, child, 1);
        } else if (IsType(child, "iloc")) {
            locations += LocationCount(data, child);
        } else if (IsType(child, "iprp")) {
            Box property{};
            for (std::uint64_t p = child.body; ReadBox(data, p, child.end, property);
                 p = property.end) {
                if (IsType(property, "ipma")) {
                    associations += LeadingCount(data, property, 0);  // 32 bits in every version
                }
            }
        } else if (IsType(child, "iref")) {
            counts.references += ReferenceCount(data, child);
        }
    }
    counts.items = std::max({counts.items, infos, locations, associations});
}

}  // namespace

bool HeifItemsWithinLimits(const std::uint8_t* data, std::size_t size) {
    Counts counts;
    Box box{};
    for (std::uint64_t at = 0; ReadBox(data, at, size, box); at = box.end) {
        if (IsType(box, "meta")) {
            CountMeta(data, box, counts);
        }
    }
    return counts.items <= kMaxHeifItems && counts.references <= kMaxHeifItems;
}

}  // namespace decode
