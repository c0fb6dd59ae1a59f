// What a confined decoding process may do beyond working on bytes in memory: each format's row
// names the rights its decoder needs, and the sandbox grants only those.
#pragma once

#include <cstdint>

namespace decode {

// What a format needs beyond decoding bytes in memory, granted to the process that decodes it.
enum Rights : std::uint32_t {
    kDecodeOnly = 0,      // nothing: no file is opened
    kReadFonts = 1 << 0,  // reads below the font folders, to draw text
};

}  // namespace decode
