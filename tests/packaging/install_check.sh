#!/usr/bin/env bash
# cmake --install into a fresh prefix: every file the installation promises
# is there (installed_files.txt), the desktop entries pass
# desktop-file-validate, name installed programs and the window class each
# program gives its windows, the MIME description and the icons (the
# toolset's and its file types') are well formed, the AppStream metadata
# passes appstreamcli validate, the copyright file holds the licence of
# LICENSE, the changelog's last entry is this version, the installed tolm
# prints the project's version and checks the installed demo content, and
# every manual page reads.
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
# The whole demo, and nothing of the build's own or of git's.
diff -r -x tools -x debug.txt -x .gitignore "$source/demo" "$prefix/share/tolm/demo" || fail "installed demo differs"
[[ -z $(find "$prefix" -name '.git*') ]] || fail "git's files installed: $(find "$prefix" -name '.git*')"

for entry in "$prefix"/share/applications/*.desktop; do
    report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate $entry: $report"
    # Hints (two main categories, as asked for) are fine; errors and warnings are not.
    ! grep -qE "(error|warning):" <<<"$report" || fail "$entry: $report"
    program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    [[ -x $prefix/bin/$program ]] || fail "$entry starts $program, which is not installed"
    grep -qx "Icon=tolm" "$entry" || fail "$entry: icon"
    grep -qx "Categories=Graphics;Development;" "$entry" || fail "$entry: categories"
    # The class the program gives its windows (see gui_start.sh), and the
    # startup notification Qt ends when the first window shows.
    grep -qx "StartupWMClass=tolm-$program" "$entry" || fail "$entry: StartupWMClass"
    grep -qx "StartupNotify=true" "$entry" || fail "$entry: StartupNotify"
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
grep -q '<mime-type type="application/x-tolm-script">' "$mime" && grep -q '<glob pattern="\*.tesf"/>' "$mime" ||
    fail "compiled script type"
cp -r "$prefix/share/mime" "$work/mime"
update-mime-database "$work/mime" >"$work/mime.log" 2>&1 || fail "update-mime-database: $(cat "$work/mime.log")"
for type in map image script; do
    grep -q "application/x-tolm-$type" "$work/mime/globs2" || fail "$type type not registered"
    grep -q "^application/x-tolm-$type:application-x-tolm-$type$" "$work/mime/icons" ||
        fail "$type type names no icon of its own"
done
# PNG signature, then IHDR with width and height.
is_png() { # FILE WIDTH HEIGHT
    [[ $(head -c 8 "$1" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || fail "$1 is no PNG"
    [[ $(od -An -tu4 --endian=big -j16 -N8 "$1" | xargs) == "$2 $3" ]] || fail "$1 is not $2 x $3"
}
# The toolset's icon, and each file type's icon, at every size and scalable.
for icon in apps/tolm mimetypes/application-x-tolm-map mimetypes/application-x-tolm-image \
    mimetypes/application-x-tolm-script; do
    for size in 16 24 32 48 64 128 256; do
        is_png "$prefix/share/icons/hicolor/${size}x$size/$icon.png" "$size" "$size"
    done
    grep -q "<svg" "$prefix/share/icons/hicolor/scalable/$icon.svg" || fail "svg icon $icon"
done

# AppStream: valid (infos allowed, no warning), this version's release, the
# entries it launches installed, and the screenshot it is published with.
metainfo=$prefix/share/metainfo/invalid.tolm.toolset.metainfo.xml
appstreamcli validate --pedantic --no-net "$metainfo" >"$work/appstream.log" 2>&1 ||
    fail "appstreamcli validate: $(cat "$work/appstream.log")"
! grep -qE "^[EW]:" "$work/appstream.log" || fail "appstreamcli validate: $(cat "$work/appstream.log")"
grep -q "<release version=\"$version\" date=" "$metainfo" || fail "metainfo: no release $version"
for entry in $(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo"); do
    [[ -f $prefix/share/applications/$entry ]] || fail "metainfo launches $entry, which is not installed"
done
[[ $(grep -c '<launchable' "$metainfo") == 3 ]] || fail "metainfo: launchables"
is_png "$prefix/share/tolm/screenshots/map_editor.png" \
    $(od -An -tu4 --endian=big -j16 -N8 "$source/map_editor/screenshot.png")

# The copyright file: machine-readable, its licence the text of LICENSE.
copyright=$prefix/share/doc/tolm/copyright
head -1 "$copyright" | grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
    fail "copyright: not in the machine-readable format"
grep -qx "License: Expat" "$copyright" || fail "copyright: licence"
licence() { sed -n '/^Permission is hereby granted/,/^SOFTWARE\.$/p' "$source/LICENSE"; }
[[ -n $(licence) ]] || fail "LICENSE"
[[ $(sed -n '/^ Permission is hereby granted/,/^ SOFTWARE\.$/p' "$copyright" | sed -e 's/^ //' -e 's/^\.$//') == "$(licence)" ]] ||
    fail "copyright: the licence text differs from LICENSE"
grep -q "demo" "$copyright" || fail "copyright: the demo content"
# The changelog: Debian's format, gzipped, its last entry this version.
zcat "$prefix/share/doc/tolm/changelog.gz" >"$work/changelog"
[[ $(dpkg-parsechangelog -l "$work/changelog" -S Version) == "$version" ]] ||
    fail "changelog: the last entry is not $version"

output=$("$prefix/bin/tolm" --version)
[[ $output == "tolm $version" || $output == "tolm $version (commit "*")" ]] || fail "tolm --version: $output"
[[ $("$prefix/bin/tolm" version) == "$output" ]] || fail "tolm version"
for program in map_editor image_handler folder_image_handler; do
    output=$(QT_QPA_PLATFORM=offscreen "$prefix/bin/$program" --version)
    [[ $output == "$program $version"* ]] || fail "$program --version: $output"
done
"$prefix/bin/tolm" --root "$prefix/share/tolm/demo" map check || fail "map check on the installed demo"

# Every program's manual page: its version, no complaint from man, and what
# it must say (tolm: its commands; the window programs: the content root,
# their arguments and the files they write).
for program in tolm map_editor image_handler folder_image_handler; do
    page=$prefix/share/man/man1/$program.1.gz
    zcat "$page" | grep -q "^.TH ${program^^} 1 \"\" \"$program $version\"" || fail "$program manual page version"
    text=$(MANWIDTH=2000 man --warnings -l "$page" 2>"$work/man.log") || fail "man $program: $(cat "$work/man.log")"
    [[ ! -s $work/man.log ]] || fail "man $program: $(cat "$work/man.log")"
    case $program in
    tolm) needed=("map check" "ninja" "--depfile") ;;
    *) needed=("content root" "--root DIR" "debug.txt" "EXIT STATUS" "tolm/toolset.conf") ;;
    esac
    for words in "${needed[@]}"; do
        grep -qF -- "$words" <<<"$text" || fail "$program manual page: no \"$words\""
    done
done
bash -n "$prefix/share/bash-completion/completions/tolm" || fail "completion syntax"
echo passed
