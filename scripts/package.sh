#!/usr/bin/env bash
# Builds the Debian package of the release programs from the tracked files of this checkout
# (as they are in the working tree) and lints it. The build runs in a temporary copy, because
# dpkg-buildpackage writes its results beside the source folder; they land in out/ here:
#   out/varnolt_<version>_<arch>.deb (with its debug symbols, .buildinfo and .changes)
# Install the package with: apt-get install ./out/varnolt_*.deb
# Fails when the build fails or lintian reports an error.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" run package

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/varnolt"
git -C "$root" ls-files -z | (cd "$root" && tar --null -T - -cf -) | tar -xf - -C "$work/varnolt"

(cd "$work/varnolt" && dpkg-buildpackage -us -uc -b -j"$(nproc)")
mkdir -p "$root/out"
cp "$work"/*.deb "$work"/*.buildinfo "$work"/*.changes "$root/out/"
changes=$(ls "$root"/out/varnolt_*.changes | tail -1)
echo "== lintian"
lintian --fail-on error --info "$changes"
echo "package: $(ls "$root"/out/varnolt_*.deb)"
