// A look at the Wayland compositor before SDL starts on it (Linux only).
#pragma once

namespace platform {

// True when the Wayland compositor named by WAYLAND_DISPLAY answers and offers no seat, as
// weston's headless backend does; false when none is named, none answers or it has a seat.
bool WaylandDisplayWithoutSeat();

}  // namespace platform
