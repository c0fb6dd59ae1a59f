// varnolt-open: shows a folder's pictures, one picture among its neighbours, or up to nine given
// pictures in varnolt, which itself only ever loads picture1.jpg … picture9.jpg from its current
// directory. Exit codes: varnolt's own, 1 for a path or pictures that cannot be used, 2 for a
// wrong command line, 127 when varnolt cannot be started. The same on Linux and on Windows,
// where it is a windowed program (varnolt-open.exe) whose messages go where launch.h says.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "open/choose.h"
#include "open/files.h"
#include "open/launch.h"

namespace {

constexpr int kBadInput = 1;
constexpr int kBadUsage = 2;

// Largest --from accepted; far beyond any folder, small enough for every count.
constexpr unsigned long kMaxFrom = 1000000000;

// The usage text; the formats are those this system's varnolt shows.
std::string HelpText() {
    return "Usage: varnolt-open [--from N] [--verbose] [FOLDER | FILE | FILE...]\n"
           "Shows pictures in varnolt, the 3D picture browser, which shows nine at a time.\n"
           "\n"
           "  FOLDER      the first nine pictures of the folder, in natural name order\n"
           "              (picture2 before picture10); no argument: the current folder\n"
           "  FILE        that picture in the centre, then the pictures after it in its\n"
           "              folder, wrapping round to the folder's start\n"
           "  FILE...     two or more pictures in the order given; the first nine\n"
           "  --from N    start at the Nth picture instead of the first (the next page\n"
           "              of a folder of 20 is --from 10)\n"
           "  --verbose   have varnolt say on standard error why a picture it could not\n"
           "              show is grey (Linux; on Windows the desktop's decoder says nothing)\n"
           "  --help      show this help and exit\n"
           "  --version   show the version and exit\n"
           "\n"
           "A picture is a file whose content varnolt's decoder recognises, whatever its\n"
           "name. This varnolt shows:\n"
           "  " +
           launcher::ShownFormats(launcher::kSystemDecoder) +
           "\n"
           "Other files are passed over; a picture in another format (a TGA, a compressed\n"
           "SVG, on Windows a PNG) is reported as skipped, with the reason.\n"
           "Exit status: varnolt's own; 1 when a path cannot be used or holds no pictures;\n"
           "2 for a wrong command line; 127 when varnolt cannot be started.\n";
}

// The command line as understood.
struct Request {
    std::vector<std::string> paths;  // folders or files, as given
    std::size_t from = 1;            // first picture shown, counted from 1
    bool verbose = false;            // varnolt's reasons for grey squares go to standard error
};

void Say(const std::string& line) {
    launcher::SayError("varnolt-open: " + line);
}

// Reads N of --from N; false when it is not a whole number from 1 to kMaxFrom.
bool ParseFrom(const char* text, std::size_t& from) {
    if (text == nullptr || *text < '0' || *text > '9') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || value == 0 || value > kMaxFrom) {
        return false;
    }
    from = value;
    return true;
}

// Parses the arguments; returns -1 to go on, or the exit code to leave with at once.
int ParseCommandLine(const std::vector<std::string>& arguments, Request& request) {
    bool options = true;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!options || argument.size() < 2 || argument[0] != '-') {
            request.paths.push_back(argument);
        } else if (argument == "--") {
            options = false;
        } else if (argument == "--help") {
            launcher::SayOutput(HelpText());
            return EXIT_SUCCESS;
        } else if (argument == "--verbose") {
            request.verbose = true;
        } else if (argument == "--version") {
            launcher::SayOutput(std::string("varnolt-open ") + VARNOLT_VERSION + "\n");
            return EXIT_SUCCESS;
        } else if (argument == "--from" || argument.rfind("--from=", 0) == 0) {
            const char* value = argument == "--from"
                                    ? (i + 1 < arguments.size() ? arguments[++i].c_str() : nullptr)
                                    : argument.c_str() + std::strlen("--from=");
            if (!ParseFrom(value, request.from)) {
                Say("--from needs a whole number from 1 up; see varnolt-open --help");
                return kBadUsage;
            }
        } else {
            Say("unknown option '" + launcher::Printable(argument) + "'; see varnolt-open --help");
            return kBadUsage;
        }
    }
    if (request.paths.empty()) {
        request.paths.emplace_back(".");
    }
    return -1;
}

// Chooses the pictures the request names; returns -1 to go on, or the exit code.
int Choose(const Request& request, launcher::Choice& choice) {
    bool anyFolder = false;
    for (const std::string& path : request.paths) {
        std::error_code failure;
        const std::filesystem::file_status status =
            std::filesystem::status(launcher::PathOf(path), failure);
        if (failure) {
            Say(launcher::Printable(path) + ": " + failure.message());
            return kBadInput;
        }
        anyFolder = anyFolder || std::filesystem::is_directory(status);
    }
    bool chosen = false;
    if (request.paths.size() > 1 && anyFolder) {
        Say("give one folder on its own, or files only; see varnolt-open --help");
        return kBadUsage;
    } else if (anyFolder) {
        chosen = launcher::ChooseFromFolder(request.paths[0], request.from, choice);
    } else if (request.paths.size() == 1) {
        chosen = launcher::ChooseAroundFile(request.paths[0], request.from, choice);
    } else {
        chosen = launcher::ChooseFiles(request.paths, request.from, choice);
    }
    // The notes say why files were passed over, which matters most when nothing is left.
    for (const std::string& note : choice.notes) {
        Say(note);
    }
    if (!chosen) {
        Say(choice.error);
        return kBadInput;
    }
    return -1;
}

// The launcher from its arguments to its exit code.
int Launch(const std::vector<std::string>& arguments) {
    Request request;
    const int parsed = ParseCommandLine(arguments, request);
    if (parsed >= 0) {
        return parsed;
    }
    const std::string varnolt = launcher::FindVarnolt();
    if (varnolt.empty()) {
        Say(std::string(launcher::kVarnoltName) + " not found next to varnolt-open or on PATH");
        return launcher::kCannotStart;
    }
    launcher::Choice choice;
    const int chosen = Choose(request, choice);
    if (chosen >= 0) {
        return chosen;
    }
    launcher::LinkFolder folder;
    std::string error;
    if (!launcher::MakeLinkFolder(choice.pictures, folder, error)) {
        Say(error);
        return kBadInput;
    }
    const int code = launcher::RunVarnolt(varnolt, folder.path, request.verbose, error);
    if (!error.empty()) {
        Say(error);
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    launcher::PrepareLaunch();
    return launcher::FinishMessages(Launch(launcher::Arguments(argc, argv)));
}
