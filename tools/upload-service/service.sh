#!/usr/bin/env bash
# Starts and stops the development upload service in the background.
#   tools/upload-service/service.sh start DIR [KEY] [PORT]
#       installs the pinned packages when they are missing, starts the service
#       on 127.0.0.1 (PORT 0 or none: a free port) with KEY (default
#       "orvindale-dev-key"), stores uploads in DIR/storage, and waits until it
#       listens. Then DIR/endpoint holds its base address (one line, e.g.
#       http://127.0.0.1:40123), DIR/service.json {"endpoint","key","storage"},
#       DIR/service.pid its process id and DIR/service.log its output.
#   tools/upload-service/service.sh start-scripted DIR
#       the test-only scripted server: DIR/scripted.json, DIR/scripted.pid.
#   tools/upload-service/service.sh stop DIR
#       stops whatever was started with DIR.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cmd="${1:-}"
[[ -n "${2:-}" ]] || { echo "usage: $0 start|start-scripted|stop DIR [KEY] [PORT]" >&2; exit 2; }
dir="$(mkdir -p "$2" && cd "$2" && pwd)"

stop_one() {
    local pid_file="$dir/$1.pid"
    [[ -f "$pid_file" ]] || return 0
    local pid
    pid="$(cat "$pid_file")"
    kill "$pid" 2>/dev/null || true
    # Gone, or a zombie waiting for whoever adopted it to reap it.
    for _ in $(seq 100); do
        [[ -r "/proc/$pid/stat" ]] || break
        [[ "$(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null)" == Z ]] && break
        sleep 0.05
    done
    if [[ -r "/proc/$pid/stat" && "$(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null)" != Z ]]; then
        kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$pid_file"
}

ensure_packages() {
    if [[ ! -d "$here/node_modules/@aws-sdk/s3-request-presigner" ]]; then
        (cd "$here" && npm ci --no-audit --no-fund --loglevel=error) >&2
    fi
}

# start_one NAME ADDRESS_FILE SCRIPT ARGS...
start_one() {
    local name="$1" address="$2"
    shift 2
    stop_one "$name"
    rm -f "$address"
    # The AWS SDK warns about the Node version on every start; it is harmless.
    NODE_NO_WARNINGS=1 setsid node "$@" --address-file "$address" \
        </dev/null >"$dir/$name.log" 2>&1 &
    echo $! >"$dir/$name.pid"
    for _ in $(seq 200); do
        [[ -s "$address" ]] && return 0
        if ! kill -0 "$(cat "$dir/$name.pid")" 2>/dev/null; then
            cat "$dir/$name.log" >&2
            rm -f "$dir/$name.pid"
            return 1
        fi
        sleep 0.05
    done
    echo "$name did not start in time" >&2
    cat "$dir/$name.log" >&2
    stop_one "$name"
    return 1
}

case "$cmd" in
    start)
        ensure_packages
        start_one service "$dir/service.json" "$here/server.js" \
            --port "${4:-0}" --key "${3:-orvindale-dev-key}" --storage "$dir/storage"
        node -p "require('$dir/service.json').endpoint" >"$dir/endpoint"
        ;;
    start-scripted)
        start_one scripted "$dir/scripted.json" "$here/scripted-server.js"
        ;;
    stop)
        stop_one service
        stop_one scripted
        ;;
    *) echo "usage: $0 start|start-scripted|stop DIR [KEY] [PORT]" >&2; exit 2 ;;
esac
