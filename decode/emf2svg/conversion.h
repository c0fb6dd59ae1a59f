// One conversion's child: what runs between the converter's fork and the child's end.
#pragma once

#include "decode/emf2svg/protocol.h"

namespace decode {

// The child's life: keeps only its line to the converter (line) and the EMF's memory file (emf),
// confines itself within the request's bounds, converts the EMF and answers on its line with the
// SVG in a sealed memory file, then ends. Its limits and filter are in place before a byte of
// the file is read.
[[noreturn]] void RunConversion(int line, int emf, const ConvertRequest& request);

}  // namespace decode
