#!/usr/bin/env bash
# The test environment under a folder of the build tree: an Xvfb display, a
# fresh Wine prefix with a persistent wineserver, and a PulseAudio server
# with a null sink as default (its monitor is the default source).
#   tools/test-env.sh start DIR   writes DIR/env.sh, to be sourced
#   tools/test-env.sh stop DIR
set -euo pipefail
cmd="$1"
dir="$(mkdir -p "$2" && cd "$2" && pwd)"
root="$(cd "$(dirname "$0")/.." && pwd)"

stop() {
    [[ -f "$dir/env.sh" ]] || return 0
    # shellcheck disable=SC1091
    source "$dir/env.sh"
    WINEPREFIX="$WINEPREFIX" wineserver -k >/dev/null 2>&1 || true
    sleep 0.5
    # Wine services can outlive the server; end those of this prefix.
    for pid in $(pgrep -f 'winedevice|services.exe|explorer.exe|plugplay|rpcss|winebrowser' || true); do
        if { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX"; then
            kill -9 "$pid" 2>/dev/null || true
        fi
    done
    # Whatever else was started inside this environment and outlived its
    # starter (an interrupted run's service fixtures, a sound watcher, Wine
    # programs): every process that carries the environment's marker.
    # Not this script nor whoever started it (a shell that sourced env.sh).
    local pid entries ancestors=" " up=$$
    while [[ -n "$up" && "$up" != 0 ]]; do
        ancestors+="$up "
        up="$(awk '/^PPid:/ {print $2}' "/proc/$up/status" 2>/dev/null)"
    done
    for pid in /proc/[0-9]*; do
        pid="${pid#/proc/}"
        [[ "$ancestors" == *" $pid "* || "$pid" == "$BASHPID" ]] && continue
        mapfile -t -d '' entries 2>/dev/null <"/proc/$pid/environ" || continue
        if [[ " ${entries[*]} " == *" ORVINDALE_TEST_ENV=$dir "* ]]; then
            kill -9 "$pid" 2>/dev/null || true
        fi
    done
    for name in pulse xvfb; do
        if [[ -f "$dir/$name.pid" ]]; then
            kill "$(cat "$dir/$name.pid")" 2>/dev/null || true
            rm -f "$dir/$name.pid"
        fi
    done
    rm -f "$dir/env.sh"
}

# shellcheck source=tools/xvfb.sh
source "$root/tools/xvfb.sh"
# shellcheck source=tools/pulse.sh
source "$root/tools/pulse.sh"
# shellcheck source=tools/prefix.sh
source "$root/tools/prefix.sh"

start() {
    stop
    local display prefix runtime
    prefix="$dir/prefix"
    runtime="$dir/runtime"
    rm -rf "$prefix" "$runtime"
    mkdir -p "$dir/logs"

    # Xvfb without reset, so a painted root window keeps its colour.
    start_xvfb "$dir/logs" 1920x1080x24 || { echo "test-env.sh: no X display" >&2; exit 1; }
    display="$XVFB_DISPLAY"
    echo "$XVFB_PID" >"$dir/xvfb.pid"
    # No screen saver, and no key auto-repeat: Wine ignores MOD_NOREPEAT, so a
    # held key would otherwise repeat into many hotkey messages.
    DISPLAY="$display" xset s off r off

    start_pulse "$runtime" "$dir/home" "$dir/logs/pulse.log" test_sink || true
    echo "$PULSE_PID" >"$dir/pulse.pid"

    cat >"$dir/env.sh" <<ENV
export DISPLAY="$display"
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export XDG_RUNTIME_DIR="$runtime"
export PULSE_SERVER="unix:$runtime/pulse/native"
export ORVINDALE_TEST_ENV="$dir"
export ORVINDALE_BROWSER_LOG="$dir/browser.log"
ENV
    # shellcheck disable=SC1091
    source "$dir/env.sh"

    start_prefix "$dir/logs/wineboot.log"
    # A new prefix links the user's Desktop, Documents, ... to the Unix home:
    # tests that make or delete files there (shortcuts) would reach the real
    # home folder. Plain folders of the prefix take the links' place.
    local link
    for link in "$prefix"/drive_c/users/*/*; do
        if [[ -L "$link" ]]; then
            rm -f "$link"
            mkdir -p "$link"
        fi
    done
    # There is no window manager on this display: without Managed=N, Wine
    # waits up to 2 s for one whenever a desktop-sized window is hidden.
    prefix_reg "$dir/logs/wineboot.log" add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f || true
    : >"$ORVINDALE_BROWSER_LOG"
}

case "$cmd" in
    start) start ;;
    stop) stop ;;
    *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
