#!/usr/bin/env bash
# Installs the Debian packages that building and testing need and a fresh
# Debian 12 machine lacks. Does nothing when everything is there.
set -euo pipefail
packages=(
    cmake ninja-build g++ gcc make pkg-config dpkg-dev python3 procps util-linux
    gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    mingw-w64-x86-64-dev wine64
    xvfb xauth x11-xserver-utils x11-utils xdotool xclip imagemagick
    pulseaudio pulseaudio-utils ffmpeg
    nlohmann-json3-dev libtomlplusplus-dev libstb-dev googletest
    clang libclang-rt-14-dev clang-format
    optipng pngquant
)
missing=()
for p in "${packages[@]}"; do
    if [[ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]]; then
        missing+=("$p")
    fi
done
command -v node >/dev/null && command -v npm >/dev/null || missing+=(nodejs npm)

if ((${#missing[@]} == 0)); then
    exit 0
fi
echo "Installing: ${missing[*]}"
sudo_cmd=()
if [[ "$(id -u)" != 0 ]]; then
    command -v sudo >/dev/null || { echo "install-deps.sh: run as root or install sudo" >&2; exit 1; }
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" </dev/null
