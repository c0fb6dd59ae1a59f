#!/usr/bin/env bash
# `cmake --install` into a DESTDIR installs exactly the desktop application's files, and the
# validators find no error in them: desktop-file-validate, appstreamcli validate --no-net and
# man --warnings. The desktop entry and the AppStream data offer the same picture types; the PNG
# icons are the size their folder names.
# Usage: install_check.sh BUILD_DIR APP_ID
set -euo pipefail
build=$(realpath "$1")
id=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$work/root cmake --install "$build" --prefix /usr >"$work/install.log"
(cd "$work/root" && find . -type f | sed 's|^\./||' | sort) >"$work/installed"
sort >"$work/expected" <<LIST
usr/bin/varnolt
usr/bin/varnolt-open
usr/libexec/varnolt/varnolt-emf2svg
usr/share/applications/$id.desktop
usr/share/icons/hicolor/128x128/apps/$id.png
usr/share/icons/hicolor/256x256/apps/$id.png
usr/share/icons/hicolor/48x48/apps/$id.png
usr/share/icons/hicolor/64x64/apps/$id.png
usr/share/icons/hicolor/scalable/apps/$id.svg
usr/share/man/man1/varnolt-open.1
usr/share/man/man1/varnolt.1
usr/share/metainfo/$id.metainfo.xml
LIST
diff -u "$work/expected" "$work/installed" || fail "installed files differ from the list"
root=$work/root/usr
for program in bin/varnolt bin/varnolt-open libexec/varnolt/varnolt-emf2svg; do
  [[ -x $root/$program ]] || fail "$program is not executable"
done
"$root/bin/varnolt-open" --version | grep -q '^varnolt-open ' || fail "installed varnolt-open does not run"

for size in 48 64 128 256; do
  [[ $(identify -format '%wx%h' "$root/share/icons/hicolor/${size}x${size}/apps/$id.png") == "${size}x${size}" ]] ||
    fail "the ${size}x${size} icon is another size"
done

desktop-file-validate "$root/share/applications/$id.desktop" || fail "desktop-file-validate"
grep -qx "Icon=$id" "$root/share/applications/$id.desktop" || fail "the entry names another icon"
appstreamcli validate --no-net "$root/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
# The desktop entry and the AppStream data offer the same picture types: software centres read
# one, file managers the other.
entry_types=$(sed -n 's/^MimeType=//p' "$root/share/applications/$id.desktop" | tr ';' '\n' | sed '/^$/d' | sort)
listed_types=$(sed -n 's|^ *<mediatype>\(.*\)</mediatype>$|\1|p' "$root/share/metainfo/$id.metainfo.xml" | sort)
[[ -n $entry_types && $entry_types == "$listed_types" ]] ||
  fail "MimeType and <mediatype> differ: $(diff <(echo "$entry_types") <(echo "$listed_types") | sed -n 's/^[<>] //p' | tr '\n' ' ')"
for page in varnolt varnolt-open; do
  warnings=$(LC_ALL=C.UTF-8 man --warnings -l "$root/share/man/man1/$page.1" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "man --warnings on $page.1: $warnings"
done
echo "install_check: ok"
