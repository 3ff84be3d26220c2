#!/usr/bin/env bash
# Runs one of the Windows benchmarks under Wine, in a test environment of its
# own under build/bench-env (Xvfb, Wine prefix, PulseAudio), with the
# development upload service on loopback. Not part of the test run.
#   tools/bench-wine.sh recorder [seconds]    the screen recorder
#   tools/bench-wine.sh daemon [rounds]       the screenshot road of the tray daemon
#   tools/bench-wine.sh video [rounds]        the video program's start to its overlay
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
which="${1:?usage: tools/bench-wine.sh recorder|daemon|video [argument]}"
shift
build="${BENCH_WINDOWS_BUILD_DIR:-$root/build/bench-windows}"
env_dir="$root/build/bench-env"

"$root/tools/install-deps.sh"
cmake --preset windows -B "$build" >/dev/null
cmake --build "$build" >/dev/null

"$root/tools/test-env.sh" start "$env_dir"
service_dir="$env_dir/upload-service"
cleanup() {
    "$root/tools/upload-service/service.sh" stop "$service_dir" >/dev/null 2>&1 || true
    "$root/tools/test-env.sh" stop "$env_dir"
}
trap cleanup EXIT
# shellcheck disable=SC1091
source "$env_dir/env.sh"

case "$which" in
    recorder)
        wine "$build/bin/recorder_bench.exe" "$@" </dev/null
        ;;
    daemon)
        key="orvindale-bench-key"
        "$root/tools/upload-service/service.sh" start "$service_dir" "$key"
        wine "$build/bin/daemon_bench.exe" "$(cat "$service_dir/endpoint")" "$key" "$@" </dev/null
        ;;
    video)
        wine "$build/bin/video_bench.exe" "$@" </dev/null
        ;;
    *)
        echo "unknown benchmark: $which (recorder, daemon or video)" >&2
        exit 2
        ;;
esac
