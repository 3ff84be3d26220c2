# Sourced by tools/test-env.sh and tools/run.sh: a PulseAudio server of our
# own whose default sink is a null sink and whose default source is that
# sink's monitor, so a program that records the microphone gets what is
# played (silence otherwise). Wine finds it through XDG_RUNTIME_DIR.
#   start_pulse RUNTIME HOME LOG SINK   serves RUNTIME/pulse/native; sets
#                                       PULSE_PID, or says why and returns 1

start_pulse() {
    local runtime="$1" home="$2" log="$3" sink="$4"
    local server="unix:$runtime/pulse/native"
    PULSE_PID=""
    mkdir -p "$runtime/pulse" "$home"
    chmod 700 "$runtime"
    HOME="$home" XDG_RUNTIME_DIR="$runtime" setsid pulseaudio -n --daemonize=no \
        --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$runtime/pulse/native" \
        -L "module-null-sink sink_name=$sink" -L "module-always-sink" \
        </dev/null >"$log" 2>&1 &
    PULSE_PID=$!
    local up=""
    for _ in $(seq 100); do
        if PULSE_SERVER="$server" pactl info >/dev/null 2>&1; then up=1; break; fi
        kill -0 "$PULSE_PID" 2>/dev/null || break
        sleep 0.1
    done
    if [[ -z "$up" ]]; then
        echo "PulseAudio did not start; its log ($log) ends with:" >&2
        tail -n 5 "$log" >&2
        kill "$PULSE_PID" 2>/dev/null || true
        PULSE_PID=""
        return 1
    fi
    PULSE_SERVER="$server" pactl set-default-sink "$sink" || true
    PULSE_SERVER="$server" pactl set-default-source "$sink.monitor" || true
}
