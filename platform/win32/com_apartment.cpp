// COM for the OLE picture decoder: OleLoadPicturePath parses its path through COM monikers, so
// the thread must be in an apartment first. The shared code calls the decoder directly, as on
// Linux where no COM exists, so the apartment is entered here, before main, in every program
// that links the decoder, and left after main returns.
#include <objbase.h>

namespace {

// The main thread's single-threaded apartment, the kind a thread with windows belongs in.
struct ComApartment {
    ComApartment() : entered(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment() {
        if (entered) {
            CoUninitialize();
        }
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    bool entered;  // CoInitializeEx succeeded, so CoUninitialize is owed
};

const ComApartment g_comApartment;

}  // namespace
