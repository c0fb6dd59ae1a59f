#include "support/heif_builders.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

namespace testing_support {
namespace {

// The coded tiles: a 64 × 64 PNG of grey 128 encoded by Debian 12's tools and taken out of their
// files (avifenc 0.11 -s 10 --min 30 --max 30, heif-enc 1.15 -q 50; the payloads as in mdat,
// the configuration boxes whole).
const Bytes kAv1Config = {0x00, 0x00, 0x00, 0x0c, 'a', 'v', '1', 'C', 0x81, 0x00, 0x1c, 0x00};
const Bytes kAv1Tile = {0x12, 0x00, 0x0a, 0x09, 0x18, 0x15, 0x7f, 0xfd, 0x86, 0x02, 0x1a, 0x0d,
                        0x40, 0x32, 0x09, 0x17, 0x80, 0x24, 0x91, 0x00, 0xbc, 0xcc, 0xf1, 0x80};
const Bytes kHevcConfig = {
    0x00, 0x00, 0x00, 0x72, 'h',  'v',  'c',  'C',  0x01, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x1e, 0xf0, 0x00, 0xfc, 0xfc, 0xf8, 0xf8, 0x00, 0x00, 0x0f,
    0x03, 0x20, 0x00, 0x01, 0x00, 0x17, 0x40, 0x01, 0x0c, 0x01, 0xff, 0xff, 0x04, 0x08, 0x00,
    0x00, 0x03, 0x00, 0x9f, 0xf8, 0x00, 0x00, 0x03, 0x00, 0x00, 0x1e, 0xba, 0x02, 0x40, 0x21,
    0x00, 0x01, 0x00, 0x26, 0x42, 0x01, 0x01, 0x04, 0x08, 0x00, 0x00, 0x03, 0x00, 0x9f, 0xf8,
    0x00, 0x00, 0x03, 0x00, 0x00, 0x1e, 0xc0, 0x82, 0x04, 0x16, 0x5b, 0xa9, 0x24, 0xa6, 0xb9,
    0xb0, 0x20, 0x00, 0x00, 0x03, 0x00, 0x20, 0x00, 0x00, 0x03, 0x00, 0x21, 0x22, 0x00, 0x01,
    0x00, 0x07, 0x44, 0x01, 0xc1, 0x72, 0xb0, 0x22, 0x40};
const Bytes kHevcTile = {0x00, 0x00, 0x00, 0x09, 0x28, 0x01, 0xae,
                         0x27, 0xc7, 0x23, 0x45, 0x0f, 0x80};

void PutFourcc(Bytes& out, const std::string& fourcc) {
    out.insert(out.end(), fourcc.begin(), fourcc.begin() + 4);
}

void Append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// A box of the type around the body.
Bytes Box(const std::string& type, const Bytes& body) {
    Bytes box;
    PutBe32(box, static_cast<std::uint32_t>(8 + body.size()));
    PutFourcc(box, type);
    Append(box, body);
    return box;
}

// A full box: version and flags, then the body.
Bytes FullBox(const std::string& type, std::uint8_t version, std::uint32_t flags,
              const Bytes& body) {
    Bytes inner;
    PutBe32(inner, std::uint32_t{version} << 24 | flags);
    Append(inner, body);
    return Box(type, inner);
}

Bytes FileType(const std::string& brand) {
    Bytes body;
    PutFourcc(body, brand);
    PutBe32(body, 0);
    PutFourcc(body, brand);
    PutFourcc(body, "mif1");
    PutFourcc(body, "miaf");
    return Box("ftyp", body);
}

Bytes Handler() {
    Bytes body;
    PutBe32(body, 0);
    PutFourcc(body, "pict");
    body.insert(body.end(), 13, 0);  // reserved, and an empty name
    return FullBox("hdlr", 0, 0, body);
}

Bytes ItemInfo(const std::vector<HeifItem>& items) {
    Bytes body;
    PutBe16(body, static_cast<std::uint32_t>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        Bytes entry;
        PutBe16(entry, static_cast<std::uint32_t>(i + 1));
        PutBe16(entry, 0);  // protection
        PutFourcc(entry, items[i].type);
        entry.push_back(0);  // empty name
        Append(body, FullBox("infe", 2, 0, entry));
    }
    return FullBox("iinf", 0, 0, body);
}

// Each item's one extent, as an offset into the media data's payload, or none.
struct Extent {
    bool present = false;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// Locations with 4-byte offsets and lengths, file offsets from dataStart.
Bytes ItemLocations(const std::vector<Extent>& extents, std::uint32_t dataStart) {
    Bytes body;
    body.push_back(0x44);  // offset size 4, length size 4
    body.push_back(0x00);  // base offset size 0, index size 0
    PutBe16(body, static_cast<std::uint32_t>(extents.size()));
    for (std::size_t i = 0; i < extents.size(); ++i) {
        PutBe16(body, static_cast<std::uint32_t>(i + 1));
        PutBe16(body, 0);  // construction method: file offsets
        PutBe16(body, 0);  // data reference: this file
        PutBe16(body, extents[i].present ? 1 : 0);
        if (extents[i].present) {
            PutBe32(body, dataStart + extents[i].offset);
            PutBe32(body, extents[i].length);
        }
    }
    return FullBox("iloc", 1, 0, body);
}

Bytes References(const std::vector<HeifItem>& items) {
    Bytes body;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].derives.empty()) {
            continue;
        }
        Bytes reference;
        PutBe16(reference, static_cast<std::uint32_t>(i + 1));
        PutBe16(reference, static_cast<std::uint32_t>(items[i].derives.size()));
        for (const std::uint32_t from : items[i].derives) {
            PutBe16(reference, from);
        }
        Append(body, Box("dimg", reference));
    }
    return body.empty() ? Bytes{} : FullBox("iref", 0, 0, body);
}

// The properties stored once each, and every item's associations with them (1-based indices,
// 15 bits).
Bytes Properties(const std::vector<HeifItem>& items) {
    std::map<Bytes, std::uint32_t> index;
    Bytes container;
    Bytes associations;
    PutBe32(associations, static_cast<std::uint32_t>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        PutBe16(associations, static_cast<std::uint32_t>(i + 1));
        associations.push_back(static_cast<std::uint8_t>(items[i].properties.size()));
        for (const Bytes& property : items[i].properties) {
            auto [at, added] =
                index.emplace(property, static_cast<std::uint32_t>(index.size() + 1));
            if (added) {
                Append(container, property);
            }
            PutBe16(associations, at->second);
        }
    }
    Bytes body = Box("ipco", container);
    Append(body, FullBox("ipma", 0, 1, associations));
    return Box("iprp", body);
}

}  // namespace

Bytes MakeHeif(const std::string& brand, const std::vector<HeifItem>& items) {
    // The payloads, each distinct one once.
    Bytes payload;
    std::map<Bytes, Extent> stored;
    std::vector<Extent> extents;
    for (const HeifItem& item : items) {
        Extent extent;
        if (!item.data.empty()) {
            auto [at, added] = stored.emplace(item.data, Extent{});
            if (added) {
                at->second = {true, static_cast<std::uint32_t>(payload.size()),
                              static_cast<std::uint32_t>(item.data.size())};
                Append(payload, item.data);
            }
            extent = at->second;
        }
        extents.push_back(extent);
    }
    const Bytes fileType = FileType(brand);
    // The handler comes first in the meta box; the locations follow the primary item.
    Bytes head = Handler();
    Bytes primary;
    PutBe16(primary, 1);
    Append(head, FullBox("pitm", 0, 0, primary));
    Bytes tail = ItemInfo(items);
    Append(tail, References(items));
    Append(tail, Properties(items));
    // The locations' size does not depend on the offsets they hold.
    const std::size_t locationBytes = ItemLocations(extents, 0).size();
    const std::size_t metaBytes = 12 + head.size() + locationBytes + tail.size();
    const auto dataStart = static_cast<std::uint32_t>(fileType.size() + metaBytes + 8);
    Bytes meta = head;
    Append(meta, ItemLocations(extents, dataStart));
    Append(meta, tail);
    Bytes file = fileType;
    Append(file, FullBox("meta", 0, 0, meta));
    Append(file, Box("mdat", payload));
    return file;
}

Bytes IspeBox(std::uint32_t width, std::uint32_t height) {
    Bytes body;
    PutBe32(body, width);
    PutBe32(body, height);
    return FullBox("ispe", 0, 0, body);
}

Bytes IrotBox(int quarterTurns) {
    return Box("irot", {static_cast<std::uint8_t>(quarterTurns & 3)});
}

Bytes ImirBox(int mode) {
    return Box("imir", {static_cast<std::uint8_t>(mode & 1)});
}

Bytes NclxBox(std::uint16_t primaries, std::uint16_t transfer) {
    Bytes body;
    PutFourcc(body, "nclx");
    PutBe16(body, primaries);
    PutBe16(body, transfer);
    PutBe16(body, 6);
    body.push_back(0x80);  // full range
    return Box("colr", body);
}

Bytes GridData(int rows, int columns, std::uint32_t width, std::uint32_t height) {
    Bytes data = {0, 1};  // version 0; flags: 32-bit output size
    data.push_back(static_cast<std::uint8_t>(rows - 1));
    data.push_back(static_cast<std::uint8_t>(columns - 1));
    PutBe32(data, width);
    PutBe32(data, height);
    return data;
}

Bytes Av1TileConfig() {
    return kAv1Config;
}

Bytes Av1Tile() {
    return kAv1Tile;
}

Bytes HevcTileConfig() {
    return kHevcConfig;
}

Bytes HevcTile() {
    return kHevcTile;
}

HeifItem TileItem(const std::string& brand, std::vector<Bytes> more) {
    const bool av1 = brand == "avif";
    HeifItem item{av1 ? "av01" : "hvc1",
                  av1 ? kAv1Tile : kHevcTile,
                  {av1 ? kAv1Config : kHevcConfig, IspeBox(64, 64)},
                  {}};
    item.properties.insert(item.properties.end(), more.begin(), more.end());
    return item;
}

HeifItem TileDeclaring(const std::string& brand, std::uint32_t width, std::uint32_t height) {
    HeifItem tile = TileItem(brand);
    tile.properties[1] = IspeBox(width, height);
    return tile;
}

HeifItem Grid(int rows, int columns, std::uint32_t width, std::uint32_t height,
              std::vector<std::uint32_t> tiles) {
    return {
        "grid", GridData(rows, columns, width, height), {IspeBox(width, height)}, std::move(tiles)};
}

Bytes TiledGrid(const std::string& brand, int n, int references) {
    const auto side = static_cast<std::uint32_t>(64 * n);
    std::vector<HeifItem> items = {Grid(n, n, side, side, {})};
    if (references > 0) {
        items[0].derives.assign(static_cast<std::size_t>(references), 2);
        items.push_back(TileItem(brand));
    } else {
        for (int i = 0; i < n * n; ++i) {
            items[0].derives.push_back(static_cast<std::uint32_t>(i + 2));
            items.push_back(TileItem(brand));
        }
    }
    return MakeHeif(brand, items);
}

Bytes DerivationChain(const std::string& brand, const std::string& kind, int depth) {
    std::vector<HeifItem> items;
    for (int i = 0; i < depth; ++i) {
        const auto next = static_cast<std::uint32_t>(i + 2);
        items.push_back(kind == "grid" ? Grid(1, 1, 64, 64, {next})
                                       : HeifItem{kind, {}, {IspeBox(64, 64)}, {next}});
    }
    items.push_back(TileItem(brand));
    return MakeHeif(brand, items);
}

Bytes WithColourDescription(Bytes file, std::uint16_t primaries, std::uint16_t transfer) {
    const char kNclx[] = {'c', 'o', 'l', 'r', 'n', 'c', 'l', 'x'};
    const auto at = std::search(file.begin(), file.end(), kNclx, kNclx + sizeof kNclx);
    if (at == file.end() || file.end() - at < 12) {
        return file;
    }
    Bytes fields;
    PutBe16(fields, primaries);
    PutBe16(fields, transfer);
    std::copy(fields.begin(), fields.end(), at + 8);
    return file;
}

Bytes WithoutColourBox(Bytes file) {
    const char kColr[] = {'c', 'o', 'l', 'r'};
    const auto at = std::search(file.begin(), file.end(), kColr, kColr + sizeof kColr);
    if (at != file.end()) {
        std::copy_n("free", 4, at);
    }
    return file;
}

}  // namespace testing_support
