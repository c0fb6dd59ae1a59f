// Starting varnolt on chosen pictures: a private folder of links named picture1.jpg …
// picture9.jpg, varnolt run there with the launcher's signals passed on, and the folder removed
// however varnolt ends.
#pragma once

#include <string>
#include <vector>

namespace launcher {

// Exit code when varnolt cannot be found or started, as shells use for a missing command.
constexpr int kCannotStart = 127;

// Blocks SIGINT, SIGTERM, SIGHUP and SIGCHLD for the launcher's whole life, so that a signal
// arriving before varnolt runs is held and passed on to it rather than ending the launcher
// with the folder left behind. Call first.
void HoldSignals();

// The varnolt to start: the one next to this program (a build tree or an installed pair),
// else the first on PATH; empty when there is none.
std::string FindVarnolt();

// Owns the private link folder; removing it on destruction, on every way out.
struct LinkFolder {
    std::string path;  // absolute; empty until made
    LinkFolder() = default;
    LinkFolder(const LinkFolder&) = delete;
    LinkFolder& operator=(const LinkFolder&) = delete;
    ~LinkFolder();
};

// Makes a folder of mode 0700 under $TMPDIR (or /tmp) and links picture1.jpg … to the pictures
// in order (absolute targets). False with error's text when any step fails; what was made is
// removed by the owner.
bool MakeLinkFolder(const std::vector<std::string>& pictures, LinkFolder& folder,
                    std::string& error);

// Runs program with the folder as its current directory and no arguments, passes SIGINT,
// SIGTERM and SIGHUP on to it and waits for it. Returns its exit code, 128 + the signal's number
// when a signal ended it, or kCannotStart when it could not be started (with error's text).
int RunVarnolt(const std::string& program, const std::string& folder, std::string& error);

}  // namespace launcher
