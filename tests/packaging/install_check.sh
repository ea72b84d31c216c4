#!/usr/bin/env bash
# cmake --install into a fresh prefix: every file the installation promises
# is there (installed_files.txt), the desktop entries pass
# desktop-file-validate and name installed programs, the MIME description
# and the icons are well formed, the installed tolm prints the project's
# version and checks the installed demo content, and the manual page reads.
#
# usage: install_check.sh BUILD_DIR SOURCE_DIR VERSION WORK_DIR
set -euo pipefail
build=$1 source=$2 version=$3 work=$4
fail() { echo "FAILED: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }

while read -r file; do
    [[ -f $prefix/$file ]] || fail "not installed: $file"
done <"$(dirname "$0")/installed_files.txt"
for program in map_editor image_handler folder_image_handler tolm; do
    [[ -x $prefix/bin/$program ]] || fail "$program is not executable"
done
# The whole demo, and nothing of the build's own.
diff -r -x tools -x debug.txt "$source/demo" "$prefix/share/tolm/demo" || fail "installed demo differs"

for entry in "$prefix"/share/applications/*.desktop; do
    report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate $entry: $report"
    # Hints (two main categories, as asked for) are fine; errors and warnings are not.
    ! grep -qE "(error|warning):" <<<"$report" || fail "$entry: $report"
    program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    [[ -x $prefix/bin/$program ]] || fail "$entry starts $program, which is not installed"
    grep -qx "Icon=tolm" "$entry" || fail "$entry: icon"
    grep -qx "Categories=Graphics;Development;" "$entry" || fail "$entry: categories"
done
grep -qx "MimeType=application/x-tolm-map;" "$prefix/share/applications/tolm-map_editor.desktop" ||
    fail "map_editor does not open maps"
grep -qx "MimeType=application/x-tolm-image;" "$prefix/share/applications/tolm-image_handler.desktop" ||
    fail "image_handler does not open images"
# Each MIME type named by an entry is described, with its file pattern.
mime=$prefix/share/mime/packages/tolm.xml
grep -q '<mime-type type="application/x-tolm-map">' "$mime" && grep -q '<glob pattern="\*.temf"/>' "$mime" ||
    fail "map type"
grep -q '<mime-type type="application/x-tolm-image">' "$mime" && grep -q '<glob pattern="\*.teif"/>' "$mime" ||
    fail "image type"
if command -v update-mime-database >/dev/null; then
    cp -r "$prefix/share/mime" "$work/mime"
    update-mime-database "$work/mime" >"$work/mime.log" 2>&1 || fail "update-mime-database: $(cat "$work/mime.log")"
    grep -q "application/x-tolm-map" "$work/mime/globs2" || fail "map type not registered"
fi
for size in 16 24 32 48 64 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x$size/apps/tolm.png
    # PNG signature, then IHDR with width and height.
    [[ $(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || fail "$icon is no PNG"
    [[ $(od -An -tu4 --endian=big -j16 -N8 "$icon" | xargs) == "$size $size" ]] || fail "$icon is not ${size}x$size"
done
grep -q "<svg" "$prefix/share/icons/hicolor/scalable/apps/tolm.svg" || fail "svg icon"

output=$("$prefix/bin/tolm" --version)
[[ $output == "tolm $version" || $output == "tolm $version (commit "*")" ]] || fail "tolm --version: $output"
[[ $("$prefix/bin/tolm" version) == "$output" ]] || fail "tolm version"
for program in map_editor image_handler folder_image_handler; do
    output=$(QT_QPA_PLATFORM=offscreen "$prefix/bin/$program" --version)
    [[ $output == "$program $version"* ]] || fail "$program --version: $output"
done
"$prefix/bin/tolm" --root "$prefix/share/tolm/demo" map check || fail "map check on the installed demo"

zcat "$prefix/share/man/man1/tolm.1.gz" | grep -q "^.TH TOLM 1 \"\" \"tolm $version\"" || fail "manual page version"
if command -v man >/dev/null; then
    text=$(MANWIDTH=80 man -l "$prefix/share/man/man1/tolm.1.gz" 2>"$work/man.log") || fail "man: $(cat "$work/man.log")"
    grep -q "map check" <<<"$text" || fail "manual page text"
fi
bash -n "$prefix/share/bash-completion/completions/tolm" || fail "completion syntax"
echo passed
