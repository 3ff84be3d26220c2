#!/usr/bin/env bash
# Takes the README's pictures of the settings window: one of each tab, in the
# test environment (a fresh Xvfb display and Wine prefix under
# build/screenshots), clicked through with xdotool and cropped to the window.
#   tools/settings-screenshots.sh [OUT_DIR]   (default docs/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(mkdir -p "${1:-$root/docs}" && cd "${1:-$root/docs}" && pwd)"
build_dir="$root/build/windows"
env_dir="$root/build/screenshots"

if [[ ! -f "$build_dir/build.ninja" ]]; then
    (cd "$root" && cmake --preset windows >/dev/null)
fi
cmake --build "$build_dir" --target orvindale_settings >/dev/null

"$root/tools/test-env.sh" start "$env_dir" >/dev/null
program_pid=""
cleanup() {
    [[ -n "$program_pid" ]] && kill "$program_pid" 2>/dev/null || true
    "$root/tools/test-env.sh" stop "$env_dir"
}
trap cleanup EXIT
# shellcheck disable=SC1091
source "$env_dir/env.sh"

# A configured key (shown masked) and the default preferences.
data="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Orvindale"
mkdir -p "$data"
printf 'api_endpoint = "https://api.example.com/api"\napi_key = "example-key"\n' >"$data/config.toml"

setsid wine "$build_dir/bin/orvindale-settings.exe" </dev/null >"$env_dir/logs/settings.log" 2>&1 &
program_pid=$!
window=""
for _ in $(seq 300); do
    window="$(xdotool search --onlyvisible --name '^Orvindale Settings$' 2>/dev/null | head -n 1 || true)"
    [[ -n "$window" ]] && break
    sleep 0.1
done
[[ -n "$window" ]] || { echo "the settings window did not appear" >&2; exit 1; }

geometry="$(xdotool getwindowgeometry --shell "$window")"
eval "$geometry"  # X, Y, WIDTH, HEIGHT
# The client area starts below Wine's own caption: the tab headers lie at
# these client points (the same as the tests click).
caption=$((HEIGHT - 490))
tab_x=(56 142 226)
names=(general advanced hotkeys)
for i in 0 1 2; do
    xdotool mousemove $((X + tab_x[i])) $((Y + caption + 64)) click 1
    # Let the window repaint what the click showed; the picture is all that
    # is waited for here.
    sleep 0.5
    xdotool mousemove $((X + WIDTH + 40)) $((Y + 10))
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$env_dir/shot.png"
    # Few colours, so each picture stays small.
    convert "$env_dir/shot.png" -resize 75% +dither -colors 32 -strip "PNG8:$out/settings-${names[i]}.png"
    echo "$out/settings-${names[i]}.png"
done
