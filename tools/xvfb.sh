# Sourced by tools/test-env.sh and tools/run.sh: a virtual X display of our
# own. The server picks a display number that is free (-displayfd), so it
# never lands on a display of someone else, also where /tmp is private and
# their lock files cannot be seen.
#   start_xvfb DIR GEOMETRY   sets XVFB_DISPLAY (":N") and XVFB_PID, or
#                             says why and returns 1; the log is DIR/xvfb.log

start_xvfb() {
    local dir="$1" geometry="$2"
    local number_file="$dir/xvfb.display" number=""
    rm -f "$number_file"
    XVFB_DISPLAY="" XVFB_PID=""
    if ! command -v Xvfb >/dev/null; then
        echo "Xvfb is not installed" >&2
        return 1
    fi
    # Xvfb writes the display number and a line end to fd 3 once it serves.
    setsid Xvfb -displayfd 3 -screen 0 "$geometry" -noreset -nolisten tcp \
        3>"$number_file" </dev/null >"$dir/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 300); do
        if [[ "$(cat "$number_file" 2>/dev/null)" =~ ^([0-9]+)$ ]] &&
            [[ "$(tail -c 1 "$number_file" | od -An -c | tr -d ' ')" == '\n' ]]; then
            number="${BASH_REMATCH[1]}"
            break
        fi
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.05
    done
    if [[ -n "$number" ]] && DISPLAY=":$number" xset q >/dev/null 2>&1; then
        XVFB_DISPLAY=":$number"
        return 0
    fi
    echo "Xvfb did not start; its log ($dir/xvfb.log) ends with:" >&2
    tail -n 5 "$dir/xvfb.log" >&2
    kill "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
    return 1
}
