#!/usr/bin/env bash
# Builds the Debian package from this build (cpack) and checks it: its
# control fields (name, version, architecture, a description as Debian wants
# it, dependencies found by dpkg-shlibdeps from the libraries the programs
# link), that it holds exactly the files cmake --install puts under /usr, and
# lintian's verdict (pedantic) but for what only the package build's flags
# and stripping give (build.sh package).
#
# usage: deb_check.sh BUILD_DIR VERSION WORK_DIR
set -euo pipefail
build=$1 version=$2 work=$3
fail() { echo "FAILED: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack"; }
arch=$(dpkg --print-architecture)
deb=$work/package/tolm_${version}_$arch.deb
[[ -f $deb ]] || { ls "$work/package"; fail "no $deb"; }

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == tolm ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version)"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture: $(field Architecture)"
[[ -n $(field Maintainer) && -n $(field Description) ]] || fail "Maintainer, Description"
# The synopsis does not start with the package's name; the long description's
# lines are one space in (two would show them as fixed text); no invented Homepage.
description=$(field Description)
synopsis=$(head -1 <<<"$description")
[[ ${synopsis,,} != tolm* ]] || fail "the synopsis starts with the package's name: $synopsis"
while IFS= read -r line; do
    [[ $line =~ ^\ [^\ ] || $line == " ." ]] || fail "description line \"$line\""
done < <(tail -n +2 <<<"$description")
[[ $(tail -n +2 <<<"$description" | wc -l) -ge 3 ]] || fail "no long description"
[[ -z $(field Homepage) ]] || fail "Homepage: $(field Homepage)"
depends=$(field Depends)
echo "Depends: $depends"
# Each library the programs link comes with its package.
names=$(tr ',|' '\n\n' <<<"$depends" | awk '{ print $1 }')
for package in libqt6core6 libqt6gui6 libqt6widgets6 libc6 libstdc++6 libpng16-16 libdeflate0 zlib1g; do
    grep -qxF "$package" <<<"$names" || fail "Depends lacks $package"
done
grep -qxE "libgl1|libopengl0|libglx0" <<<"$names" || fail "Depends lacks the GL library"
[[ $(field Recommends) == *libgl1-mesa-dri* ]] || fail "Recommends: $(field Recommends)"

# The package's files against what cmake --install writes under /usr.
DESTDIR=$work/root cmake --install "$build" --prefix /usr >/dev/null
(cd "$work/root" && find . -type f -o -type l | sed 's|^\./|/|' | sort) >"$work/installed.txt"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./|/|' | sort >"$work/packaged.txt"
diff "$work/installed.txt" "$work/packaged.txt" || fail "the package's files differ from the installation"
[[ -s $work/packaged.txt ]] || fail "empty package"
grep -qx /usr/share/doc/tolm/copyright "$work/packaged.txt" || fail "no copyright file"
grep -qx /usr/share/doc/tolm/changelog.gz "$work/packaged.txt" || fail "no changelog"

# lintian, pedantic: no error and no warning, but those this build's kind
# gives (a test build is neither hardened nor stripped, nor its files owned
# by root when built as a user); build.sh package gives none of them.
built_kind=hardening-no-bindnow,hardening-no-fortify-functions,unstripped-binary-or-object,wrong-file-owner-uid-or-gid
lintian --pedantic --suppress-tags "$built_kind" "$deb" >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
! grep -qE "^[EW]: " "$work/lintian.log" || fail "lintian: $(grep -E "^[EW]: " "$work/lintian.log")"
echo passed
