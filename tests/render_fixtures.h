// What the rendering tests share: the 540 × 350 back buffer read back after a frame, and where
// a scene point lands in it under the shell's projection.
#pragma once

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "render/render_frame.h"

namespace render_test {

constexpr int kWidth = 540;
constexpr int kHeight = 350;

// Pixels of the back buffer (colour and depth), row 0 at the bottom.
struct Frame {
    std::vector<std::uint8_t> rgba;  // four bytes per pixel
    std::vector<float> depth;        // window depth per pixel, 0 near … 1 far
    const std::uint8_t* At(int x, int yFromTop) const {
        const int row = kHeight - 1 - yFromTop;
        return &rgba[static_cast<std::size_t>((row * kWidth + x) * 4)];
    }
    float DepthAt(int x, int yFromTop) const {
        const int row = kHeight - 1 - yFromTop;
        return depth[static_cast<std::size_t>(row * kWidth + x)];
    }
    bool Lit(int x, int yFromTop) const {
        const std::uint8_t* p = At(x, yFromTop);
        return p[0] + p[1] + p[2] > 60;
    }
};

// Draws the scene into the back buffer and reads it back.
inline Frame Draw() {
    DrawScene();
    Frame frame;
    frame.rgba.resize(static_cast<std::size_t>(kWidth * kHeight * 4));
    frame.depth.resize(static_cast<std::size_t>(kWidth * kHeight));
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba.data());
    glReadPixels(0, 0, kWidth, kHeight, GL_DEPTH_COMPONENT, GL_FLOAT, frame.depth.data());
    return frame;
}

// Window position of a point given in scene coordinates (the scene origin 6 units in front of
// the eye), under the 50 degree perspective.
inline void Project(double x, double y, double z, int& px, int& pyFromTop) {
    const double focal = (kHeight / 2.0) / std::tan(25.0 * 3.14159265358979 / 180.0);
    const double depth = 6.0 - z;
    px = static_cast<int>(std::lround(kWidth / 2.0 + x / depth * focal));
    pyFromTop = static_cast<int>(std::lround(kHeight / 2.0 - y / depth * focal));
}

}  // namespace render_test
