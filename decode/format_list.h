// The one registration point of the picture formats: one row per format, in the order they are
// recognised. A row names the format, its recogniser (decode/recognise/recognise.cpp, shared
// with the launcher), its backend (decode/formats/), what the workers load for it before they
// are confined, the rights it needs beyond decoding from memory, and whether the desktop's own
// picture decoder on Windows opens it too.
//
// The order is the order of recognition: the first recogniser that matches chooses the format,
// and no other is tried when that format then refuses the file. Strict, common photo signatures
// come first and loose ones last. AVIF and HEIC are HEIF files, told apart by the brands of their
// file-type box ("ftyp" at byte 4; AVIF when avif or avis is among them, whatever else is): that
// box's size, the first four bytes, reads 00 00 01 00 for a box of 256 bytes, which ICO's words
// would claim, so both come before ICO. ICO's (two small words) is the loosest: an uncompressed
// TGA without an image id also begins 00 00 02 00 and is claimed by it, then refused on opening.
// A format added later goes before any whose signature could claim its files.
//
// Each user expands the rows it needs with its own X(id, name, recogniser, backend, warmUp,
// rights, desktop); the recognition library takes no backend, so the launcher links no decoder.
#pragma once

// clang-format off
#define VARNOLT_PICTURE_FORMATS(X)                                                              \
    X(Jpeg,   "jpeg",   IsJpeg,          kJpegBackend,   WarmUpColour,    kDecodeOnly, true)     \
    X(Png,    "png",    IsPng,           kPngBackend,    WarmUpColour,    kDecodeOnly, false)    \
    X(Bmp,    "bmp",    IsBmp,           kPixbufBackend, WarmUpPixbuf,    kDecodeOnly, true)     \
    X(Gif,    "gif",    IsGif,           kGifBackend,    WarmUpNothing,   kDecodeOnly, true)     \
    X(Avif,   "avif",   IsAvif,          kAvifBackend,   WarmUpColour,    kDecodeOnly, false)    \
    X(Heic,   "heic",   IsHeic,          kHeicBackend,   WarmUpHeic,      kDecodeOnly, false)    \
    X(Icon,   "ico",    IsIcon,          kIcoBackend,    WarmUpColour,    kDecodeOnly, true)     \
    X(Emf,    "emf",    IsEmf,           kEmfBackend,    WarmUpMetafiles, kReadFonts,  true)     \
    X(Wmf,    "wmf",    IsWmf,           kWmfBackend,    WarmUpMetafiles, kReadFonts,  true)
// clang-format on
