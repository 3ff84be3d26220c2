#!/usr/bin/env bash
# Drives tools/run.sh as a user would, on the virtual display it starts, with
# X input events (xdotool), and says what it saw:
#   1. PrintScreen with the pointer on the bare desktop opens the overlay;
#   2. Escape closes it, PrintScreen within half a second opens it again, and
#      Escape closes that one too (when it does not, the mouse closes it, so
#      that step 3 starts with no overlay);
#   3. Ctrl+PrintScreen, a dragged region and Escape with the pointer away
#      from the control bar record, stop and upload an MP4 with an audio
#      stream (ffprobe), a tone played into the run's sound sink meanwhile;
#   4. Ctrl+C to tools/run.sh stops every process it started.
# Ends with "check-run: N passed, M failed"; exits non-zero on a failure.
#   tools/check-run.sh    uses build/check-run (RUN_DIR overrides) for run.sh
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
run_dir="${RUN_DIR:-$root/build/check-run}"
mkdir -p "$run_dir"
run_dir="$(cd "$run_dir" && pwd)"
out="$run_dir/run-output.txt"

"$root/tools/install-deps.sh" check || exit 1

passed=0 failed=0
pass() { echo "PASS: $*"; passed=$((passed + 1)); }
# A failure keeps a picture of the screen as it was.
fail() {
    failed=$((failed + 1))
    echo "FAIL: $* (screen: $run_dir/failure-$failed.png)"
    ffmpeg -nostdin -loglevel error -y -f x11grab -video_size 1920x1080 -i "$DISPLAY" -frames:v 1 \
        "$run_dir/failure-$failed.png" </dev/null >/dev/null 2>&1
}
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
    local limit="$1"
    shift
    local end=$((SECONDS + limit))
    until "$@"; do
        ((SECONDS < end)) || return 1
        sleep 0.02
    done
}

# Every process tools/run.sh starts inherits this marker.
marker="ORVINDALE_CHECK_RUN=$$-$RANDOM"
marked_pids() {
    local pid entries
    for pid in /proc/[0-9]*; do
        pid="${pid#/proc/}"
        [[ "$pid" == "$$" || "$pid" == "$BASHPID" ]] && continue
        mapfile -t -d '' entries 2>/dev/null <"/proc/$pid/environ" || continue
        [[ " ${entries[*]} " == *" $marker "* ]] && echo "$pid"
    done
}
names_of() {
    local pid
    for pid in "$@"; do
        tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-70
        echo
    done | sed '/^$/d' | sort | uniq -c
}

run_pid=""
tone_pid=""
finish() {
    [[ -n "$tone_pid" ]] && kill "$tone_pid" 2>/dev/null
    if [[ -n "$run_pid" ]] && kill -0 "$run_pid" 2>/dev/null; then
        kill -INT -- "-$run_pid" 2>/dev/null
        wait_for 60 bash -c "! kill -0 $run_pid 2>/dev/null"
    fi
}
trap finish EXIT

# tools/run.sh with no display of the caller, in a process group of its own
# that Ctrl+C is sent to, as a terminal sends it.
echo "Starting tools/run.sh (its output: $out)"
# With job control the job has a process group of its own. A shell without
# it starts background jobs with SIGINT ignored, which this script and its
# children inherit when it runs so, and a shell cannot trap a signal ignored
# from its start: run.sh gets SIGINT back as a terminal gives it.
: >"$out"
# A first run, whose settings record the microphone.
rm -rf "$run_dir/prefix"
set -m
env --default-signal=INT -u DISPLAY "$marker" RUN_DIR="$run_dir" "$root/tools/run.sh" </dev/null >"$out" 2>&1 &
run_pid=$!
set +m
if ! wait_for 1800 grep -q '^Press Ctrl+C to stop' "$out"; then
    echo "tools/run.sh did not start; its output ends with:"
    tail -n 20 "$out"
    exit 1
fi
display="$(sed -n 's/^No display found: started a virtual one (Xvfb) on \(:[0-9]*\)\.$/\1/p' "$out")"
if [[ -z "$display" ]]; then
    echo "tools/run.sh did not start its own display"
    exit 1
fi
export DISPLAY="$display"
cat "$out"

# The programs' windows are X windows inside Wine's desktop window; mapped
# means shown.
shown() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
hidden() { ! shown "$1"; }
overlay="Orvindale Overlay"
# A cyan pixel (the selection frame) within 3 pixels of X,Y on the screen.
frame_near() {
    ffmpeg -nostdin -loglevel error -f x11grab -draw_mouse 0 -video_size 7x7 -i "$DISPLAY+$(($1 - 3)),$(($2 - 3))" \
        -frames:v 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null | od -An -v -tx1 -w3 | grep -q '00 ff ff'
}
bar="Orvindale Recording"

# The daemon adds its tray icon after it has registered its hotkeys: the
# right end of the desktop's taskbar, one plain colour before, shows it.
tray_icon_shown() {
    local colours
    colours="$(ffmpeg -nostdin -loglevel error -f x11grab -draw_mouse 0 -video_size 60x20 -i "$DISPLAY+1860,1060" \
        -frames:v 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null | od -An -v -tx1 -w3 | sort -u | wc -l)"
    ((colours > 1))
}
wait_for 60 tray_icon_shown || echo "The tray icon did not show; going on."

# 1. PrintScreen over the bare desktop.
xdotool mousemove 1500 700
xdotool key Print
if wait_for 10 shown "$overlay"; then
    pass "PrintScreen with the pointer on the bare desktop opened the overlay"
else
    fail "PrintScreen with the pointer on the bare desktop opened no overlay"
fi

# 2. Escape, then PrintScreen again at once.
t0="$(now)"
xdotool key Escape
wait_for 5 hidden "$overlay"
xdotool key Print
t1="$(now)"
gap="$(elapsed "$t0" "$t1")"
if awk -v g="$gap" 'BEGIN { exit !(g < 0.5) }' && wait_for 10 shown "$overlay"; then
    pass "Escape closed the overlay and PrintScreen ${gap} s after the Escape opened it again"
else
    fail "after Escape, PrintScreen ${gap} s later did not open the overlay again"
fi
xdotool key Escape
if wait_for 5 hidden "$overlay"; then
    pass "Escape closed the re-opened overlay"
else
    focus="$(xwininfo -id "$(xdotool getwindowfocus 2>/dev/null)" 2>/dev/null | sed -n 's/^xwininfo: Window id: //p')"
    fail "Escape did not close the re-opened overlay (the X keyboard focus is on window ${focus:-?})"
    # Closed with the mouse instead: a region, then the toolbar's Cancel
    # button, centred under it, so that the next step starts afresh.
    xdotool mousemove 400 300 mousedown 1
    xdotool mousemove 900 600
    wait_for 10 frame_near 900 600 || echo "(no selection frame at 900,600)"
    xdotool mouseup 1
    xdotool mousemove 737 630 click 1
    wait_for 5 hidden "$overlay" || echo "(the overlay is still open after its Cancel button)"
fi

# 3. A recording, stopped with Escape with the pointer away from its bar.
storage="$run_dir/service/storage"
stamp="$run_dir/check-stamp"
touch "$stamp"
xdotool mousemove 400 300
xdotool keydown Control_L
xdotool key Print
xdotool keyup Control_L
if wait_for 10 shown "$overlay"; then
    # The overlay reads the pointer when it handles a press or a move, so each
    # step waits for the cyan selection frame to reach the pointer.
    xdotool mousedown 1
    xdotool mousemove 600 400
    wait_for 5 frame_near 600 400 || echo "(no selection frame at 600,400)"
    xdotool mousemove 900 600
    wait_for 10 frame_near 900 600 || echo "(no selection frame at 900,600)"
    xdotool mouseup 1
else
    echo "(Ctrl+PrintScreen opened no overlay)"
fi
if wait_for 15 shown "$bar"; then
    pulse_socket="$run_dir/runtime/pulse/native"
    if [[ -S "$pulse_socket" ]]; then
        # A tone into the run's null sink, whose monitor is the microphone.
        PULSE_SERVER="unix:$pulse_socket" ffmpeg -nostdin -loglevel error -re -f lavfi \
            -i "sine=frequency=440:duration=30" -f pulse default </dev/null >/dev/null 2>&1 &
        tone_pid=$!
    fi
    # Well away from the bar, which sits by the region.
    xdotool mousemove 1850 1000
    # The user lets it record for three seconds.
    sleep 3
    # The recorder stops on Escape held down, as a user's key press is.
    xdotool keydown Escape
    sleep 0.2
    xdotool keyup Escape
    if wait_for 20 hidden "$bar"; then
        pass "Escape with the pointer away from the control bar stopped the recording"
    else
        fail "Escape with the pointer away from the control bar did not stop the recording"
    fi
else
    fail "Ctrl+PrintScreen and a dragged region started no recording"
fi
mp4=""
newest_mp4() { mp4="$(find "$storage" -type f -newer "$stamp" -name '*.mp4' 2>/dev/null | head -n 1)"; [[ -n "$mp4" ]]; }
if wait_for 120 newest_mp4 && wait_for 30 grep -q '\.mp4' "$run_dir/links.log"; then
    streams="$(ffprobe -v error -show_entries stream=codec_type,codec_name -of csv=p=0 "$mp4" | tr '\n' ' ')"
    volume="$(ffmpeg -nostdin -i "$mp4" -map 0:a -af volumedetect -f null - 2>&1 |
        sed -n 's/.*max_volume: \(.*\) dB/\1/p')"
    if [[ "$streams" == *video* && "$streams" == *audio* ]]; then
        pass "the recording uploaded $(basename "$mp4") (streams: $streams; audio peak ${volume:-?} dB), link $(grep '\.mp4' "$run_dir/links.log" | tail -n 1)"
    else
        fail "the uploaded $(basename "$mp4") has the streams: $streams"
    fi
else
    fail "no MP4 was uploaded (storage: $(find "$storage" -type f -newer "$stamp" | tr '\n' ' '))"
fi
[[ -n "$tone_pid" ]] && kill "$tone_pid" 2>/dev/null
tone_pid=""

# 4. Ctrl+C.
mapfile -t started < <(marked_pids)
echo "Processes tools/run.sh started (${#started[@]}):"
names_of "${started[@]}"
kill -INT -- "-$run_pid"
if wait_for 60 bash -c "! kill -0 $run_pid 2>/dev/null"; then
    remaining=()
    left() {
        mapfile -t remaining < <(marked_pids)
        ((${#remaining[@]} == 0))
    }
    if wait_for 20 left; then
        pass "Ctrl+C stopped tools/run.sh and all ${#started[@]} processes it started"
    else
        fail "after Ctrl+C these are still running:"
        names_of "${remaining[@]}"
    fi
else
    fail "tools/run.sh did not end on Ctrl+C"
fi
run_pid=""
tail -n 2 "$out"

echo "check-run: $passed passed, $failed failed"
((failed == 0))
