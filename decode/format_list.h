// The one registration point of the picture formats: one row per format, in the order they are
// recognised. A row names the format, its recogniser (decode/recognise/recognise.cpp, shared
// with the launcher), its backend (decode/formats/), what the workers load for it before they
// are confined, the rights it needs beyond decoding from memory, the converter the program runs
// its files through before a worker opens them (kDirect: none; kEmfToSvg: varnolt-emf2svg, for
// a library whose licence cannot share the program's process), and whether the desktop's own
// picture decoder on Windows opens it too.
//
// The order is the order of recognition: the first recogniser that matches chooses the format,
// and no other is tried when that format then refuses the file. Strict, common photo signatures
// come first and loose ones last. WebP's twelve bytes ("RIFF", a size, "WEBP") and TIFF's four
// are strict; JPEG XL's container has twelve, its bare codestream only two (FF 0A), which no
// format after it can begin with. AVIF and HEIC are HEIF files, told apart by the brands of their
// file-type box ("ftyp" at byte 4; AVIF when avif or avis is among them, whatever else is): that
// box's size, the first four bytes, reads 00 00 01 00 for a box of 256 bytes, which ICO's words
// would claim, so both come before ICO. ICO's (two small words) is the loosest: an uncompressed
// TGA without an image id also begins 00 00 02 00 and is claimed by it, then refused on opening.
// A format added later goes before any whose signature could claim its files. SVG comes last of
// all: no binary signature begins with '<', whitespace or a UTF-8 byte order mark, so it can
// claim no other format's file, and its recogniser, which reads XML up to the root element, is
// the dearest, run only once every signature has failed.
//
// Each user expands the rows it needs with its own X(id, name, recogniser, backend, warmUp,
// rights, conversion, desktop); the recognition library takes no backend, so the launcher links
// no decoder.
#pragma once

// clang-format off
#define VARNOLT_PICTURE_FORMATS(X)                                                              \
    X(Jpeg,   "jpeg", IsJpeg,   kJpegBackend,   WarmUpColour,  kDecodeOnly, kDirect,   true)     \
    X(Png,    "png",  IsPng,    kPngBackend,    WarmUpColour,  kDecodeOnly, kDirect,   false)    \
    X(Webp,   "webp", IsWebp,   kWebpBackend,   WarmUpColour,  kDecodeOnly, kDirect,   false)    \
    X(Tiff,   "tiff", IsTiff,   kTiffBackend,   WarmUpColour,  kDecodeOnly, kDirect,   false)    \
    X(JpegXl, "jxl",  IsJpegXl, kJxlBackend,    WarmUpColour,  kDecodeOnly, kDirect,   false)    \
    X(Avif,   "avif", IsAvif,   kAvifBackend,   WarmUpColour,  kDecodeOnly, kDirect,   false)    \
    X(Heic,   "heic", IsHeic,   kHeicBackend,   WarmUpHeic,    kDecodeOnly, kDirect,   false)    \
    X(Bmp,    "bmp",  IsBmp,    kPixbufBackend, WarmUpPixbuf,  kDecodeOnly, kDirect,   true)     \
    X(Gif,    "gif",  IsGif,    kGifBackend,    WarmUpNothing, kDecodeOnly, kDirect,   true)     \
    X(Icon,   "ico",  IsIcon,   kIcoBackend,    WarmUpColour,  kDecodeOnly, kDirect,   true)     \
    X(Emf,    "emf",  IsEmf,    kEmfBackend,    WarmUpVectors, kReadFonts,  kEmfToSvg, true)     \
    X(Wmf,    "wmf",  IsWmf,    kWmfBackend,    WarmUpVectors, kReadFonts,  kDirect,   true)     \
    X(Svg,    "svg",  IsSvg,    kSvgBackend,    WarmUpVectors, kReadFonts,  kDirect,   false)
// clang-format on
