// HEIF files (AVIF and HEIC) built box by box: a file-type box, the meta box that lists the items,
// their properties and references, and the media data they point into. Items may be coded
// pictures (one small coded tile of each codec is kept here), grids of other items, or identity
// items over another, so that sizes, grids and item graphs can say anything; and two patches of
// real files' colour boxes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/bytes.h"

namespace testing_support {

// One item of a built file. Items are numbered from 1 in the order given; item 1 is the primary.
struct HeifItem {
    std::string type;                    // four characters: "av01", "hvc1", "grid" or "iden"
    Bytes data;                          // its bytes in the media data; none for "iden"
    std::vector<Bytes> properties;       // whole property boxes associated with it, in order
    std::vector<std::uint32_t> derives;  // the items it is derived from (dimg), in order
};

// A file whose file-type box has the major brand and, as compatible brands, it, "mif1" and
// "miaf", and whose meta box lists the items. Identical properties and identical data are stored
// once and shared.
Bytes MakeHeif(const std::string& brand, const std::vector<HeifItem>& items);

// Property boxes.
Bytes IspeBox(std::uint32_t width, std::uint32_t height);  // the coded size
Bytes IrotBox(int quarterTurns);                           // anti-clockwise
Bytes ImirBox(int mode);  // 0: top and bottom exchanged; 1: left and right
// A colour description (nclx), full range, matrix 6.
Bytes NclxBox(std::uint16_t primaries, std::uint16_t transfer);

// A grid's data: rows × columns tiles making an output of width × height (32-bit fields).
Bytes GridData(int rows, int columns, std::uint32_t width, std::uint32_t height);

// A coded 64 × 64 mid-grey tile and its configuration box: AV1 (av1C) and HEVC (hvcC).
Bytes Av1TileConfig();
Bytes Av1Tile();
Bytes HevcTileConfig();
Bytes HevcTile();

// A coded tile item of the codec the brand says ("avif": AV1, else HEVC), 64 × 64, with its own
// further properties.
HeifItem TileItem(const std::string& brand, std::vector<Bytes> more = {});

// A coded tile item whose size property says width × height instead.
HeifItem TileDeclaring(const std::string& brand, std::uint32_t width, std::uint32_t height);

// A grid item of rows × columns making width × height, derived from the items given.
HeifItem Grid(int rows, int columns, std::uint32_t width, std::uint32_t height,
              std::vector<std::uint32_t> tiles);

// A file whose primary item is a grid of n × n tiles of 64 × 64, each an item of its own; or,
// with references, all one item named that many times.
Bytes TiledGrid(const std::string& brand, int n, int references = 0);

// A file whose items 1 to depth are of the kind ("grid" of one tile, or "iden"), each derived
// from the next, the tile last.
Bytes DerivationChain(const std::string& brand, const std::string& kind, int depth);

// The file with the fields of its first nclx colour box set to primaries and transfer; the file
// unchanged when it has none.
Bytes WithColourDescription(Bytes file, std::uint16_t primaries, std::uint16_t transfer);

// The file with its first colour box (nclx or ICC) renamed to a free box, so it says nothing.
Bytes WithoutColourBox(Bytes file);

}  // namespace testing_support
