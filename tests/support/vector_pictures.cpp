#include "support/vector_pictures.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "decode/emf2svg/probe.h"
#include "decode/isolation/diagnostics.h"
#include "support/metafile_builders.h"

namespace testing_support {

Bytes MakeProbeEmf(char action, const std::string& argument) {
    constexpr std::uint32_t kEmrComment = 70;
    // cbData, then the marker, action and argument with a NUL after, in 4-byte words.
    std::string data = decode::kProbeMarker + std::string(1, action) + argument;
    data.resize((data.size() + 4) / 4 * 4, '\0');
    EmfRecord comment{kEmrComment, {static_cast<std::uint32_t>(data.size())}};
    for (std::size_t at = 0; at < data.size(); at += 4) {
        std::uint32_t word = 0;
        std::memcpy(&word, data.data() + at, 4);
        comment.params.push_back(word);
    }
    EmfLayout layout;
    layout.drawing.insert(layout.drawing.begin(), comment);
    return MakeEmf(layout);
}

Bytes BytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

CapturedDiagnostics::CapturedDiagnostics() : file_(memfd_create("diagnostics", MFD_CLOEXEC)) {
    decode::SetDiagnosticDescriptorForTesting(file_);
}

CapturedDiagnostics::~CapturedDiagnostics() {
    decode::SetDiagnosticDescriptorForTesting(-1);
    close(file_);
}

std::string CapturedDiagnostics::Text() const {
    std::string text;
    char buffer[4096];
    for (off_t at = 0;;) {
        const ssize_t got = pread(file_, buffer, sizeof buffer, at);
        if (got <= 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
}

}  // namespace testing_support
