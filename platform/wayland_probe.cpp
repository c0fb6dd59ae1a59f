#include "platform/wayland_probe.h"

#include <wayland-client.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform {
namespace {

struct DisplayCloser {
    void operator()(wl_display* display) const { wl_display_disconnect(display); }
};
struct RegistryCloser {
    void operator()(wl_registry* registry) const { wl_registry_destroy(registry); }
};

void OnGlobal(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
    if (std::strcmp(interface, wl_seat_interface.name) == 0) {
        *static_cast<bool*>(data) = true;
    }
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kListener = {OnGlobal, OnGlobalRemove};

}  // namespace

bool WaylandDisplayWithoutSeat() {
    // Without a named display (or the folder its socket lives in) there is nothing to ask, and
    // libwayland would complain on standard error, whose first line is the GL vendor's.
    const char* name = std::getenv("WAYLAND_DISPLAY");
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (name == nullptr || name[0] == '\0' ||
        (name[0] != '/' && (runtimeDir == nullptr || runtimeDir[0] == '\0'))) {
        return false;
    }
    const std::unique_ptr<wl_display, DisplayCloser> display(wl_display_connect(nullptr));
    if (!display) {
        return false;
    }
    const std::unique_ptr<wl_registry, RegistryCloser> registry(
        wl_display_get_registry(display.get()));
    bool seat = false;
    // One round trip delivers every global the compositor announces.
    if (!registry || wl_registry_add_listener(registry.get(), &kListener, &seat) != 0 ||
        wl_display_roundtrip(display.get()) < 0) {
        return false;
    }
    return !seat;
}

}  // namespace platform
