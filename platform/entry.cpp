// The process entry on Linux: the program is written for the desktop's entry point, which gets
// the module, no previous instance, the command line and how to show the first window. The
// command line is never read, so none is passed.
#include "platform/window.h"

int main() {
    char noCommandLine[] = "";
    return WinMain(nullptr, nullptr, noCommandLine, platform::SW_SHOWDEFAULT);
}
