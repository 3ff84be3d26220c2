#!/usr/bin/env bash
# Runs the suite for a try-out: installs what is missing (as tools/test.sh
# does), builds the Windows programs when needed, starts the development
# upload service on 127.0.0.1, gives Wine a prefix of its own with a
# config.toml pointing at that service, and starts the tray daemon
# `orvindale.exe --daemon` on your display, or on a virtual display of its
# own when there is none, served on loopback by a VNC server (with a
# password) so you can see and drive it; on that display Wine runs as one
# virtual desktop the size of the screen that keeps the keyboard focus, so
# keys reach it wherever the pointer is. Recordings are MP4 with the microphone: your sound server, or a
# PulseAudio server of its own with a null sink, and ffmpeg through a small
# Windows program that runs Debian's ffmpeg. Ctrl+C stops everything this
# script started.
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
# shellcheck source=tools/pulse.sh
source "$root/tools/pulse.sh"
# shellcheck source=tools/prefix.sh
source "$root/tools/prefix.sh"

xvfb_pid=""
vnc_pid=""
pulse_pid=""
focus_pid=""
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
    if [[ -n "$focus_pid" ]]; then kill "$focus_pid" 2>/dev/null || true; fi
    if [[ -n "$pulse_pid" ]]; then kill "$pulse_pid" 2>/dev/null || true; fi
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
# "Settings..." finds the settings program. `ffmpeg` is the tests' ffmpeg.exe,
# which runs Debian's /usr/bin/ffmpeg.
cmake --build "$build_dir" --target orvindale orvindale_video orvindale_settings ffmpeg \
    >"$run_dir/logs/build.log" 2>&1 || {
    tail -n 30 "$run_dir/logs/build.log" >&2
    exit 1
}
exe="$build_dir/bin/orvindale.exe"
video_exe="$build_dir/bin/orvindale-video.exe"
ffmpeg_exe="$build_dir/bin/ffmpeg.exe"

# 3. The development upload service.
"$root/tools/upload-service/service.sh" start "$run_dir/service" "$key"
service_started=1
endpoint="$(cat "$run_dir/service/endpoint")"
echo "Upload service: $endpoint (key \"$key\")"

# 4. A display: yours, or a fresh virtual one that a VNC viewer shows.
view_hint=""
desktop=""
if [[ -n "${DISPLAY:-}" ]] && xset q >/dev/null 2>&1; then
    echo "Using your display $DISPLAY."
    tray_hint="in your desktop's tray, or Wine's own tray window at the top left"
    keys_hint="  Keys:         Wine gets the keyboard only while one of its windows has the
                focus: click the Orvindale tray icon (or another Wine window)
                before you press PrintScreen, and keep the recording's control
                bar focused for Escape or Enter to stop it."
else
    desktop=1920x1080
    tray_hint="at the right of the taskbar at the bottom of Wine's desktop"
    start_xvfb "$run_dir/logs" "${desktop}x24" || { echo "run.sh: no display to run on" >&2; exit 1; }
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

# 5. Sound: yours when a sound server answers, otherwise a PulseAudio server
# of this run whose null sink's monitor is the microphone.
if pactl info >/dev/null 2>&1; then
    sound_hint="your sound server ($(pactl info 2>/dev/null | sed -n 's/^Server Name: //p' | head -n 1))"
else
    start_pulse "$run_dir/runtime" "$run_dir/pulse-home" "$run_dir/logs/pulse.log" orvindale_sink ||
        { echo "run.sh: no sound server" >&2; exit 1; }
    pulse_pid="$PULSE_PID"
    export XDG_RUNTIME_DIR="$run_dir/runtime"
    export PULSE_SERVER="unix:$run_dir/runtime/pulse/native"
    sound_hint="a PulseAudio server of this run (null sink \"orvindale_sink\"; the
                microphone is its monitor, so it records what plays into it,
                silence otherwise)"
fi

# 6. Wine prefix of its own, with the configuration and a browser that logs links.
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export ORVINDALE_BROWSER_LOG="$run_dir/links.log"
# Only this run's links: the service of an earlier run has gone.
: >"$ORVINDALE_BROWSER_LOG"
start_prefix "$run_dir/logs/wine.log"
if [[ -n "$desktop" ]]; then
    # Every Wine window in one virtual desktop window the size of the screen:
    # the pointer is always over it, so the keys reach Wine wherever it is
    # (there is no window manager to move the focus), and windows close at
    # once instead of after Wine's wait for a window manager. A desktop that
    # runs already keeps its kind, so the wineserver starts again.
    prefix_reg "$run_dir/logs/wine.log" add 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default /f
    prefix_reg "$run_dir/logs/wine.log" add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ \
        /d "$desktop" /f
    wineserver -k
    wineserver -w
    start_prefix "$run_dir/logs/wine.log"
    # The X keyboard focus stays on the desktop window, as a window manager
    # would keep it on its one client, and Wine hands the keys on from there.
    # Wine's taskbar, activated when a window closes, sets the X focus on
    # itself, and every later key went to it, also the Escape meant for the
    # next overlay; the windows of the programs never take the focus back.
    desktop_window=""
    for _ in $(seq 200); do
        desktop_window="$(xdotool search --name '^Default - Wine desktop$' 2>/dev/null | head -n 1 || true)"
        [[ -n "$desktop_window" ]] && break
        sleep 0.05
    done
    if [[ -n "$desktop_window" ]]; then
        setsid xdotool windowfocus "$desktop_window" behave "$desktop_window" blur windowfocus \
            </dev/null >"$run_dir/logs/focus.log" 2>&1 &
        focus_pid=$!
    else
        echo "Wine's desktop window did not appear; the keys may go to its taskbar." >&2
    fi
    keys_hint="  Keys:         Wine runs as one virtual desktop that fills the display and
                keeps the keyboard, so the hotkeys work wherever the pointer is."
else
    # On your display the prefix is as Wine makes it, without a virtual desktop.
    prefix_reg "$run_dir/logs/wine.log" delete 'HKCU\Software\Wine\Explorer' /v Desktop /f || true
fi
# The daemon finds no ffmpeg beside it and Wine's where.exe finds nothing, so
# ffmpeg stands at the fallback path; the video program also finds the one
# beside it.
mkdir -p "$prefix/drive_c/Util"
cp "$ffmpeg_exe" "$prefix/drive_c/Util/ffmpeg.exe"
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
# The programs leave the microphone out unless the settings ask for it; this
# run asks for it. The settings of an earlier run (the Settings window's
# choices) stay as they are.
if [[ ! -f "$appdata/Orvindale/settings.json" ]]; then
    printf '{"video": {"record_mic_audio": true}}\n' >"$appdata/Orvindale/settings.json"
fi

# A wrapper with this run's settings, for the commands printed below.
wine_cmd="$run_dir/wine"
cat >"$wine_cmd" <<EOF
#!/bin/sh
# Wine as tools/run.sh runs it: its display, prefix, sound and link log.
export DISPLAY='$DISPLAY' WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all WINEDLLOVERRIDES='$WINEDLLOVERRIDES'
export ORVINDALE_BROWSER_LOG='$ORVINDALE_BROWSER_LOG'
${PULSE_SERVER:+export PULSE_SERVER='$PULSE_SERVER' XDG_RUNTIME_DIR='$XDG_RUNTIME_DIR'
}exec '$(command -v wine)' "\$@"
EOF
chmod +x "$wine_cmd"

mic_state=off
grep -Eq '"record_mic_audio": *true' "$appdata/Orvindale/settings.json" && mic_state=on

# 7. The tray daemon.
setsid wine "$exe" --daemon </dev/null >"$run_dir/logs/daemon.log" 2>&1 &
daemon_pid=$!

cat <<EOF

Orvindale is running (tray daemon, process $daemon_pid).
  Screenshot:   press PrintScreen (the overlay with the Snap / Video / Cancel bar),
                or right-click the tray icon ($tray_hint) and
                choose "Capture Screenshot", or run the one-shot client:
                  $wine_cmd $exe
  Video:        Ctrl+PrintScreen, or "Record Video" in the tray menu, or start
                the video program (it hands the recording to the running daemon;
                with no daemon it records in its own process):
                  $wine_cmd $video_exe
                Escape or Enter stops it. Recordings are MP4 with the microphone
                through C:\Util\ffmpeg.exe in the prefix ($prefix/drive_c/Util),
                a small Windows program that runs Debian's /usr/bin/ffmpeg.
  Sound:        $sound_hint;
                the microphone is $mic_state in the settings (Settings..., Advanced)
$keys_hint
  Uploads:      $run_dir/service/storage
  Links:        on the clipboard, and in $ORVINDALE_BROWSER_LOG (this run's)
  Logs:         $run_dir/logs
${view_hint:+$view_hint
}Press Ctrl+C to stop.
EOF
wait "$daemon_pid" || true
echo "The daemon has ended (Exit in the tray menu)."
