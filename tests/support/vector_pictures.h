// What the converter and SVG tests build beyond the shared builders, and a capture of the
// decoder's diagnostics.
#pragma once

#include <string>

#include "support/bytes.h"

namespace testing_support {

// A file the test build of the converter acts on (decode/emf2svg/probe.h): MakeEmf()'s red top
// half with the probe marker, the action letter and its argument in a comment record before it.
Bytes MakeProbeEmf(char action, const std::string& argument = "");

// The bytes of a text.
Bytes BytesOf(const std::string& text);

// What the decoder diagnoses (decode::Diagnose) while one of these lives; diagnostics are off
// again after it.
class CapturedDiagnostics {
  public:
    CapturedDiagnostics();
    ~CapturedDiagnostics();
    CapturedDiagnostics(const CapturedDiagnostics&) = delete;
    CapturedDiagnostics& operator=(const CapturedDiagnostics&) = delete;

    // Everything diagnosed so far.
    std::string Text() const;

  private:
    int file_ = -1;  // a memory file the diagnostics are written to
};

}  // namespace testing_support
