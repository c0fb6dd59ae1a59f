// A picture opened through the decoder and drawn into a fresh target, with what each step gave.
#pragma once

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "decode/decode.h"
#include "support/bytes.h"
#include "support/target.h"

namespace testing_support {

// Draws an opened picture at width × height into target, made afresh at that size.
inline decode::PictureResult DrawInto(decode::PictureHandle& picture, Target& target, int width,
                                      int height) {
    target = Target(width, height);
    return decode::DrawPicture(picture, target.bytes.data(), width, height);
}

// The outcome of opening and drawing a picture.
struct Drawn {
    decode::PictureResult open = decode::PictureResult::OpenFailed;    // opening it
    decode::PictureResult render = decode::PictureResult::OpenFailed;  // drawing it, once open
    std::string format;                                                // the decoder that took it
    int width = 0;   // its own size in pixels at 96 dpi
    int height = 0;  // its own size in pixels at 96 dpi
    Target target;   // what was drawn
};

// Pixels at 96 dpi of a HIMETRIC length, rounded to nearest.
inline int PixelsOf(int himetric) {
    return (himetric * 96 + 1270) / 2540;
}

// Draws an opened picture at width × height, 0 meaning its own size.
inline void DrawOpened(decode::PictureHandle& picture, int width, int height, Drawn& drawn) {
    drawn.format = decode::PictureFormatName(picture.format);
    drawn.width = PixelsOf(picture.widthHimetric);
    drawn.height = PixelsOf(picture.heightHimetric);
    drawn.render = DrawInto(picture, drawn.target, width > 0 ? width : drawn.width,
                            height > 0 ? height : drawn.height);
}

// Opens bytes and draws them at width × height (0: the picture's own size).
inline Drawn DrawBytes(const Bytes& bytes, int width = 0, int height = 0) {
    Drawn drawn;
    decode::PictureHandlePtr picture;
    drawn.open = decode::OpenPictureFromMemory(bytes.data(), bytes.size(), picture);
    if (drawn.open == decode::PictureResult::Ok) {
        DrawOpened(*picture, width, height, drawn);
    }
    return drawn;
}

// Opens a file and draws it at width × height (0: the picture's own size).
inline Drawn DrawFile(const std::string& path, int width = 0, int height = 0) {
    Drawn drawn;
    decode::PictureHandlePtr picture;
    drawn.open = decode::OpenPicture(path.c_str(), picture);
    if (drawn.open == decode::PictureResult::Ok) {
        DrawOpened(*picture, width, height, drawn);
    }
    return drawn;
}

// Draws every proper prefix of whole (cut after 0 … size − 1 bytes) at width × height and counts
// those that draw; each of those must have written its whole target, and no cut may cost the
// decoder its worker.
inline int DrawnPrefixes(const Bytes& whole, int width, int height) {
    int drawnCount = 0;
    for (std::size_t keep = 0; keep < whole.size(); ++keep) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep));
        const Drawn drawn = DrawBytes(cut, width, height);
        if (drawn.open == decode::PictureResult::Ok && drawn.render == decode::PictureResult::Ok) {
            ++drawnCount;
            EXPECT_TRUE(drawn.target.AllWritten()) << keep;
        }
        EXPECT_NE(drawn.open, decode::PictureResult::Lost) << keep;
        EXPECT_NE(drawn.render, decode::PictureResult::Lost) << keep;
    }
    return drawnCount;
}

}  // namespace testing_support
