#!/usr/bin/env bash
# Installs what is missing (Debian 12, as root), builds, and then
#   build.sh run    starts map_editor on the bundled demo content
#                   (build.sh run image_handler / folder_image_handler: those)
#   build.sh test   runs every test (sanitizers on; GL and GUI tests each on an Xvfb of its own)
#   build.sh package  builds the Debian package build-package/tolm_VERSION_ARCH.deb
set -euo pipefail
cd "$(dirname "$0")"

packages=(build-essential cmake ninja-build pkg-config
          qt6-base-dev libqt6opengl6-dev libgl-dev libegl-dev libgl1-mesa-dri
          xvfb xauth fonts-dejavu-core
          libgtest-dev libbenchmark-dev libpng-dev libdeflate-dev libcli11-dev
          tiled xdotool clang time desktop-file-utils dpkg-dev file valgrind
          libxcb1-dev lintian appstream shared-mime-info man-db)

install_missing() {
    local missing=()
    for package in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    if ((${#missing[@]})); then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

jobs=$(nproc 2>/dev/null || echo 2)

case "${1:-}" in
run)
    install_missing
    cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLM_BUILD_TESTS=OFF -DTOLM_BUILD_BENCH=OFF
    cmake --build build-release -j "$jobs"
    # build.sh run [map_editor|image_handler|folder_image_handler]
    program=${2:-map_editor}
    case "$program" in
    map_editor) binary=build-release/map_editor/map_editor ;;
    image_handler | folder_image_handler) binary=build-release/image_handler/$program ;;
    *) echo "usage: $0 run [map_editor|image_handler|folder_image_handler]" >&2; exit 2 ;;
    esac
    if [[ ! -x $binary ]]; then
        echo "$program is not built yet: the libraries and tools are, see README.md." >&2
        exit 1
    fi
    # The editor opens the demo map straight away.
    arguments=()
    [[ $program == map_editor ]] && arguments=(temf/demo.temf)
    cd demo
    if [[ -z "${DISPLAY:-}" ]]; then
        exec xvfb-run -a "../$binary" "${arguments[@]}"
    fi
    exec "../$binary" "${arguments[@]}"
    ;;
package)
    install_missing
    # Debian's own compiler and linker flags, as a Debian package is built:
    # fortify, stack protector, relro and bind-now, PIE. CMake does not read
    # CPPFLAGS, so they go with the compiler's. A build folder of its own:
    # build-release keeps the Release flags of `run` and the benchmarks.
    debian_flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
    cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLM_BUILD_TESTS=OFF -DTOLM_BUILD_BENCH=OFF \
        -DCMAKE_C_FLAGS="$(debian_flags CPPFLAGS) $(debian_flags CFLAGS)" \
        -DCMAKE_CXX_FLAGS="$(debian_flags CPPFLAGS) $(debian_flags CXXFLAGS)" \
        -DCMAKE_EXE_LINKER_FLAGS="$(debian_flags LDFLAGS)" \
        -DCMAKE_SHARED_LINKER_FLAGS="$(debian_flags LDFLAGS)"
    cmake --build build-package -j "$jobs"
    (cd build-package && cpack)
    ls -l build-package/tolm_*.deb
    ;;
test)
    install_missing
    cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOLM_SANITIZE=ON -DTOLM_WERROR=ON
    cmake --build build-test -j "$jobs"
    export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0"
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
    export QT_QPA_PLATFORM=xcb
    # Every test that opens windows starts an X server of its own
    # (tests/support/own_display.sh), so tests run side by side without
    # sharing a pointer or focus; none may use the caller's display.
    env -u DISPLAY -u WAYLAND_DISPLAY \
        ctest --test-dir build-test --output-on-failure -j "$jobs" --timeout 600
    # Every fuzz target for a few seconds (clang, ASan + UBSan): a smoke run
    # that catches a reader crashing on its own seeds or close mutations.
    bash fuzz/run_fuzzers.sh -t 7 -b build-fuzz
    ;;
*)
    echo "usage: $0 run|test|package" >&2
    exit 2
    ;;
esac
