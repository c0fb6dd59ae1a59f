#!/usr/bin/env bash
# Installs what is missing, builds Varnolt with warnings as errors and runs the whole test suite,
# then the same suite built with AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer,
# then the Windows executable and the tests that run under Wine (cross-built with mingw-w64),
# then the Debian package, linted. Starts a virtual display of its own when there is none.
# VARNOLT_SKIP_SANITIZE=1, VARNOLT_SKIP_WINDOWS=1 and VARNOLT_SKIP_PACKAGE=1 leave out those.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
purposes=(run test)
[[ "${VARNOLT_SKIP_WINDOWS:-}" == 1 ]] || purposes+=(windows)
[[ "${VARNOLT_SKIP_PACKAGE:-}" == 1 ]] || purposes+=(package)
"$root/scripts/setup.sh" "${purposes[@]}"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$BASH_SOURCE" "$@"
fi

cd "$root"
presets=(ci)
[[ "${VARNOLT_SKIP_SANITIZE:-}" == 1 ]] || presets+=(sanitize)
[[ "${VARNOLT_SKIP_WINDOWS:-}" == 1 ]] || presets+=(windows)
for preset in "${presets[@]}"; do
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  echo "== $preset tests"
  ctest --preset "$preset" -j2
done
if [[ "${VARNOLT_SKIP_PACKAGE:-}" != 1 ]]; then
  echo "== package"
  scripts/package.sh
fi
