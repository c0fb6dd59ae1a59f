// Choosing the nine pictures the launcher shows: which files are pictures, the natural order of
// a folder's names, and the three ways of asking (a folder, one file among its neighbours, a
// list of files).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decode/recognise/recognise.h"
#include "open/files.h"

namespace launcher {

// Pictures varnolt shows at once: picture1.jpg … picture9.jpg.
constexpr std::size_t kSlots = 9;

// What a file is to the launcher.
enum class FileKind {
    Picture,     // this system's varnolt shows it
    Unshowable,  // a picture varnolt cannot show from here: reported, never a grey square
    Other,       // anything else: not shown, not reported
};

// A file's kind, and for a picture that cannot be shown, why.
struct Verdict {
    FileKind kind = FileKind::Other;
    std::string reason;  // for Unshowable: what it is and why not, as "a TGA picture (...)"
};

// True when the bytes begin with a plausible TGA header (18 bytes): a known image type, a colour
// map that agrees with it, a non-zero size and a pixel depth that type allows. TGA has no
// signature; this careful check keeps other files (and real icons) out.
bool LooksLikeTga(const std::uint8_t* data, std::size_t size);

// True when the decoder opens pictures of the format.
bool DecoderOpens(Decoder decoder, decode::PictureFormat format);

// The verdict on a file from its first bytes and its name, for a varnolt with that decoder. The
// TGA check comes first because the decoder's icon recognition also claims an uncompressed TGA,
// which it then cannot open. Unshowable, with the format named in the reason: a TGA picture,
// which varnolt reads only under a .tga name; a format the decoder does not open (PNG, WebP,
// SVG and the rest on Windows); a picture format no varnolt opens, known by its signature; a
// gzip-compressed SVG, which the decoder does not recognise and which only a name tells from
// any other gzip file. Other only when nothing knows the bytes as a picture.
Verdict JudgeBytes(const std::uint8_t* data, std::size_t size, Decoder decoder,
                   std::string_view name = {});

// The verdict on the file at path for this system's varnolt, reading only the bytes
// recognition needs. A folder, a device, a pipe or an unreadable file is Other; opening never
// blocks.
Verdict JudgeFile(const std::string& path);

// The formats a varnolt with that decoder shows, by the names users know, in the format list's
// order: "JPEG, PNG, WebP, ...".
std::string ShownFormats(Decoder decoder);

// Natural name order: runs of digits compare by their value (picture2 before picture10), letters
// without regard to ASCII case; names equal in that order fall back to byte order, so the order
// is total.
bool NaturalLess(const std::string& a, const std::string& b);

// The chosen pictures and what to tell the user about them.
struct Choice {
    std::vector<std::string> pictures;  // absolute paths, picture1.jpg first; at most kSlots
    std::vector<std::string> notes;     // lines for the user (skipped files, files left out)
    std::string error;                  // why nothing can be shown, when choosing failed
};

// The first kSlots pictures of the folder in natural order, starting at its from-th picture
// (from 1). Hidden names, subfolders and files that are not pictures are passed over, pictures
// that cannot be shown with a note; files are read only until the pictures are found. False
// with choice.error (and the notes so far) when the folder cannot be read or has no picture
// there.
bool ChooseFromFolder(const std::string& folder, std::size_t from, Choice& choice);

// The file first, then the pictures after it in its folder's natural order, wrapping round to
// the folder's start, as far as kSlots; from counts along that same round (1 = the file). False
// when the file is not a picture.
bool ChooseAroundFile(const std::string& file, std::size_t from, Choice& choice);

// The pictures among the files, in the order given, from the from-th picture on; files that are
// not pictures are passed over with a note, and a note tells how many files were left out past
// the kSlots-th picture. False when none is a picture (or none is left from there).
bool ChooseFiles(const std::vector<std::string>& files, std::size_t from, Choice& choice);

// A name as one line of a message: control characters (a newline, say) become '?'.
std::string Printable(const std::string& name);

}  // namespace launcher
