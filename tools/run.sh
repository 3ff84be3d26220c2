#!/usr/bin/env bash
# Runs the suite for a try-out: installs what is missing (as tools/test.sh
# does), builds the Windows programs when needed, starts the development
# upload service on 127.0.0.1, gives Wine a prefix of its own with a
# config.toml pointing at that service, and starts the tray daemon
# `orvindale.exe --daemon` on your display, or on a virtual display of its
# own when there is none, served on loopback by a VNC server (with a
# password) so you can see and drive it. Ctrl+C stops everything this script
# started.
#   tools/run.sh    state under build/run (RUN_DIR overrides), programs from
#                   build/windows (BUILD_DIR overrides)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
run_dir="${RUN_DIR:-$root/build/run}"
build_dir="${BUILD_DIR:-$root/build/windows}"
key="orvindale-dev-key"
mkdir -p "$run_dir/logs"
run_dir="$(cd "$run_dir" && pwd)"

# shellcheck source=tools/xvfb.sh
source "$root/tools/xvfb.sh"

xvfb_pid=""
vnc_pid=""
daemon_pid=""
service_started=""
prefix="$run_dir/prefix"

cleanup() {
    trap - INT TERM EXIT
    echo
    echo "Stopping..."
    if [[ -n "$daemon_pid" ]]; then kill "$daemon_pid" 2>/dev/null || true; fi
    if [[ -d "$prefix" ]] && command -v wineserver >/dev/null; then
        WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
    fi
    if [[ -n "$service_started" ]]; then
        "$root/tools/upload-service/service.sh" stop "$run_dir/service" || true
    fi
    if [[ -n "$vnc_pid" ]]; then kill "$vnc_pid" 2>/dev/null || true; fi
    if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -f "$run_dir/vnc.passwd"
}
trap cleanup EXIT
trap 'cleanup; exit 130' INT TERM

# 1. What the run needs: the same install step as the tests, for fewer packages.
"$root/tools/install-deps.sh" run

# 2. Build (ninja does nothing when everything is up to date).
if [[ ! -f "$build_dir/build.ninja" ]]; then
    echo "Configuring the Windows build in $build_dir..."
    (cd "$root" && cmake --preset windows -B "$build_dir" >"$run_dir/logs/configure.log" 2>&1) || {
        tail -n 30 "$run_dir/logs/configure.log" >&2
        exit 1
    }
fi
echo "Building the programs..."
# The video and settings programs land beside orvindale.exe, as installed:
# the video program finds the daemon it starts, and the tray menu's
# "Settings..." finds the settings program.
cmake --build "$build_dir" --target orvindale orvindale_video orvindale_settings \
    >"$run_dir/logs/build.log" 2>&1 || {
    tail -n 30 "$run_dir/logs/build.log" >&2
    exit 1
}
exe="$build_dir/bin/orvindale.exe"
video_exe="$build_dir/bin/orvindale-video.exe"

# 3. The development upload service.
"$root/tools/upload-service/service.sh" start "$run_dir/service" "$key"
service_started=1
endpoint="$(cat "$run_dir/service/endpoint")"
echo "Upload service: $endpoint (key \"$key\")"

# 4. A display: yours, or a fresh virtual one that a VNC viewer shows.
view_hint=""
if [[ -n "${DISPLAY:-}" ]] && xset q >/dev/null 2>&1; then
    echo "Using your display $DISPLAY."
else
    start_xvfb "$run_dir/logs" 1920x1080x24 || { echo "run.sh: no display to run on" >&2; exit 1; }
    xvfb_pid="$XVFB_PID"
    export DISPLAY="$XVFB_DISPLAY"
    # Wine ignores MOD_NOREPEAT: a held key would repeat into many hotkeys.
    # Only on our own display; the user's keyboard settings stay as they are.
    xset r off 2>/dev/null || true
    # Loopback only, and a password of this run: another user of the machine
    # could otherwise watch and drive the display.
    password="$(LC_ALL=C tr -dc 'A-Za-z0-9' </dev/urandom 2>/dev/null | head -c 8 || true)"
    (umask 077 && x11vnc -storepasswd "$password" "$run_dir/vnc.passwd" >/dev/null 2>&1)
    : >"$run_dir/logs/x11vnc.log"
    setsid x11vnc -display "$DISPLAY" -localhost -noipv6 -rfbauth "$run_dir/vnc.passwd" -forever -shared \
        -autoport 5900 </dev/null >"$run_dir/logs/x11vnc.log" 2>&1 &
    vnc_pid=$!
    port=""
    for _ in $(seq 200); do
        port="$(sed -n 's/^PORT=\([0-9]*\)$/\1/p' "$run_dir/logs/x11vnc.log" | head -n 1)"
        [[ -n "$port" ]] && break
        kill -0 "$vnc_pid" 2>/dev/null || break
        sleep 0.05
    done
    echo "No display found: started a virtual one (Xvfb) on $DISPLAY."
    if [[ -n "$port" ]]; then
        view_hint="  View and drive it: a VNC viewer at 127.0.0.1:$port, password $password
                (for example: vncviewer 127.0.0.1::$port)"
    else
        echo "The VNC server did not start; see $run_dir/logs/x11vnc.log" >&2
        vnc_pid=""
    fi
fi

# 5. Wine prefix of its own, with the configuration and a browser that logs links.
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export ORVINDALE_BROWSER_LOG="$run_dir/links.log"
mkdir -p "$prefix"
touch "$ORVINDALE_BROWSER_LOG"
wineserver -p
# The prefix's first process detached, so Wine's services do not hold our pipes.
setsid -w wine cmd /c exit </dev/null >"$run_dir/logs/wine.log" 2>&1 || true
setsid -w wine reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /t REG_SZ \
    /d "$root/tools/test-browser.sh" /f </dev/null >>"$run_dir/logs/wine.log" 2>&1 || true
appdata=""
for candidate in "$prefix/drive_c/users/$(id -un)/AppData/Roaming" \
                 "$prefix/drive_c/users/$(id -un)/Application Data"; do
    if [[ -d "$candidate" ]]; then appdata="$candidate"; break; fi
done
if [[ -z "$appdata" ]]; then
    echo "Could not find the Wine user's application data folder under $prefix" >&2
    exit 1
fi
mkdir -p "$appdata/Orvindale"
printf 'api_endpoint = "%s"\napi_key = "%s"\n' "$endpoint" "$key" >"$appdata/Orvindale/config.toml"

# 6. The tray daemon.
setsid wine "$exe" --daemon </dev/null >"$run_dir/logs/daemon.log" 2>&1 &
daemon_pid=$!

cat <<EOF

Orvindale is running (tray daemon, process $daemon_pid).
  Screenshot:   press PrintScreen (the overlay with the Snap / Video / Cancel bar),
                or right-click the tray icon (top left on a bare X display) and
                choose "Capture Screenshot", or run the one-shot client:
                  DISPLAY=$DISPLAY WINEPREFIX=$prefix wine $exe
  Video:        Ctrl+PrintScreen, or "Record Video" in the tray menu, or start
                the video program (it hands the recording to the running daemon;
                with no daemon it records in its own process):
                  DISPLAY=$DISPLAY WINEPREFIX=$prefix wine $video_exe
  Uploads:      $run_dir/service/storage
  Links:        on the clipboard, and appended to $ORVINDALE_BROWSER_LOG
  Logs:         $run_dir/logs
${view_hint:+$view_hint
}Press Ctrl+C to stop.
EOF
wait "$daemon_pid" || true
echo "The daemon has ended (Exit in the tray menu)."
