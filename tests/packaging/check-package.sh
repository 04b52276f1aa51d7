#!/usr/bin/env bash
# Builds the Debian package from the build folder and checks what it would install: the files in place,
# nothing of the build left in, the control fields, the desktop entry and metainfo valid, and the
# unpacked program answering --version and choosing the user's data folder when run from /usr/bin.
# Usage: check-package.sh <cpack> <build folder> <version>
set -euo pipefail
cpack=$1 build=$2 version=$3
work=$(mktemp -d "$build/package-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && "$cpack" -G DEB -B "$work/out" >"$work/cpack.log") || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/welvarin_"$version"_*.deb) || fail "no welvarin_${version}_<arch>.deb"
root=$work/root
dpkg -x "$deb" "$root"

for f in usr/bin/welvarin usr/share/welvarin/Dravik.mdb usr/share/welvarin/Lumbra_danwei.html \
         usr/share/welvarin/Lumbra_geren.html usr/share/applications/welvarin.desktop \
         usr/share/metainfo/welvarin.metainfo.xml usr/share/icons/hicolor/scalable/apps/welvarin.svg \
         usr/share/doc/welvarin/copyright usr/share/doc/welvarin/changelog.gz usr/share/man/man1/welvarin.1.gz; do
  [ -f "$root/$f" ] || fail "missing /$f"
done
for size in 16 24 32 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/welvarin.png
  [ "$(identify -format '%wx%h' "$png")" = "${size}x${size}" ] || fail "icon $png is not ${size}x${size}"
done
# Only the program and its shared files: no database builder, tests or benchmarks.
extra=$(cd "$root" && find . -type f | grep -v -e '^./usr/share/' -e '^./usr/bin/welvarin$' || true)
[ -z "$extra" ] || fail "unexpected files: $extra"
[ "$(ls "$root/usr/bin")" = welvarin ] || fail "usr/bin holds $(ls "$root/usr/bin")"
file "$root/usr/bin/welvarin" | grep -q ', stripped' || fail "the program is not stripped"

fields=$(dpkg-deb -f "$deb" Package Version Depends Recommends Section)
echo "$fields"
grep -q "^Version: $version$" <<<"$fields" || fail "version"
for dep in libqt6widgets6 libsqlite3-0 libarchive13 libxlsxwriter libcups2 \
           fonts-arphic-uming fonts-arphic-ukai fonts-wqy-microhei fonts-hanazono; do
  grep -q "^Depends:.*$dep" <<<"$fields" || fail "Depends lacks $dep"
done

desktop-file-validate "$root/usr/share/applications/welvarin.desktop" || fail "desktop entry"
grep -q '^Categories=.*Office;' "$root/usr/share/applications/welvarin.desktop" || fail "category Office"
grep -q '^Name\[zh_CN\]=' "$root/usr/share/applications/welvarin.desktop" || fail "Chinese name"
# Warnings allowed (the component id is the package name, not a reverse domain); errors are not.
appstreamcli validate --no-net "$root/usr/share/metainfo/welvarin.metainfo.xml" >"$work/appstream.log" 2>&1 || true
if grep -q '^E:' "$work/appstream.log"; then cat "$work/appstream.log"; fail "metainfo"; fi

"$root/usr/bin/welvarin" --version | grep -q "^welvarin $version " || fail "--version"
# Run from the unpacked /usr/bin, the program folder is the user's data folder, help from /usr/share/welvarin.
help=$(env -u WELVARIN_HOME XDG_DATA_HOME="$work/data" "$root/usr/bin/welvarin" --help)
grep -q "^程序文件夹：$work/data/welvarin$" <<<"$help" || { echo "$help"; fail "program folder"; }
grep -q "^帮助页： *$root/usr/share/welvarin$" <<<"$help" || { echo "$help"; fail "help folder"; }
echo "package $(basename "$deb") checked"
