#!/usr/bin/env bash
# Installs the Debian packages that a fresh Debian 12 machine lacks, and then
# the development upload service's pinned npm packages. Decides by what the
# scripts actually run: a command that is not on the PATH (or a header or
# source folder that is not there) brings in the package that provides it,
# so a machine with wine64 but without the `wine` command still gets `wine`.
# Does nothing when everything is there.
#   tools/install-deps.sh        what tools/test.sh needs (everything)
#   tools/install-deps.sh run    what tools/run.sh needs
#   tools/install-deps.sh check  what tools/check-run.sh needs besides run's
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
profile="${1:-test}"

# "command package" pairs; a path (a glob) instead of a command is checked
# for existence.
run_needs=(
    "cmake cmake" "ninja ninja-build" "gcc gcc" "g++ g++" "make make" "pkg-config pkg-config"
    "dpkg-source dpkg-dev" "python3 python3" "pgrep procps" "setsid util-linux"
    "x86_64-w64-mingw32-gcc-posix gcc-mingw-w64-x86-64-posix"
    "x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix"
    "x86_64-w64-mingw32-windres binutils-mingw-w64-x86-64"
    "/usr/x86_64-w64-mingw32/include/windows.h mingw-w64-x86-64-dev"
    "/usr/include/nlohmann/json.hpp nlohmann-json3-dev"
    "/usr/include/toml++/toml.h libtomlplusplus-dev"
    "/usr/include/stb/stb_image.h libstb-dev"
    "/usr/src/googletest/CMakeLists.txt googletest"
    "/usr/lib/wine/wine64 wine64" "wine wine" "wineserver wine"
    "Xvfb xvfb" "xauth xauth" "xset x11-xserver-utils" "x11vnc x11vnc"
    "node nodejs" "npm npm"
    "pulseaudio pulseaudio" "pactl pulseaudio-utils" "ffmpeg ffmpeg" "xdotool xdotool"
)
check_needs=(
    "xdotool xdotool" "xwininfo x11-utils" "ffprobe ffmpeg" "curl curl"
)
test_needs=(
    "${run_needs[@]}"
    "xsetroot x11-xserver-utils" "xrandr x11-xserver-utils"
    "xdotool xdotool" "xclip xclip"
    "parec pulseaudio-utils" "ffprobe ffmpeg"
    "clang clang" "clang++ clang" "clang-format clang-format"
    "/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a libclang-rt-14-dev"
    "optipng optipng" "pngquant pngquant"
)
case "$profile" in
    run) needs=("${run_needs[@]}") ;;
    test) needs=("${test_needs[@]}") ;;
    check) needs=("${check_needs[@]}") ;;
    *) echo "usage: $0 [run|test|check]" >&2; exit 2 ;;
esac

missing=()
for pair in "${needs[@]}"; do
    thing="${pair% *}" package="${pair##* }"
    if [[ "$thing" == /* ]]; then
        compgen -G "$thing" >/dev/null && continue
    else
        command -v "$thing" >/dev/null 2>&1 && continue
    fi
    [[ " ${missing[*]} " == *" $package "* ]] || missing+=("$package")
done
if ((${#missing[@]} > 0)); then
    sudo_cmd=()
    if [[ "$(id -u)" != 0 ]]; then
        if ! command -v sudo >/dev/null; then
            echo "install-deps.sh: these Debian packages are missing: ${missing[*]}" >&2
            echo "Installing them needs root, and there is no sudo. As root, run:" >&2
            echo "  apt-get update && apt-get install ${missing[*]}" >&2
            exit 1
        fi
        sudo_cmd=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" </dev/null
    for pair in "${needs[@]}"; do
        thing="${pair% *}"
        if [[ "$thing" == /* ]]; then compgen -G "$thing" >/dev/null; else command -v "$thing" >/dev/null; fi || {
            echo "install-deps.sh: '$thing' is still missing after installing ${pair##* }" >&2
            exit 1
        }
    done
fi

# The upload service's pinned packages (Node 18 or later), when the lockfile
# changed since they were installed.
service="$root/tools/upload-service"
stamp="$service/node_modules/.package-lock.json"
if [[ ! -f "$stamp" || "$service/package-lock.json" -nt "$stamp" ]]; then
    (cd "$service" && npm ci --no-audit --no-fund --loglevel=error)
fi
