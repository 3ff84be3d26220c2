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
# Keeps glibc under Wine from handing large freed blocks back to the kernel.
TUNED_MALLOC="glibc.malloc.trim_threshold=1073741824:glibc.malloc.mmap_threshold=33554432"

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
        # Each recording in a process of its own, once with the C library's
        # default allocator settings and once with TUNED_MALLOC (read when
        # the process starts), one right after the other so that both see
        # the same machine load.
        seconds="${1:-10}"
        lines="$env_dir/recorder-lines.txt"
        : >"$lines"
        for run in "800x800 30 mp4" "800x800 60 mp4" "1920x1080 30 mp4" "1920x1080 60 mp4" \
            "800x800 30 gif" "1920x1080 30 gif" "1920x1080 60 gif"; do
            read -r res fps route <<<"$run"
            for malloc in default tuned; do
                tunables=""
                [[ "$malloc" == tuned ]] && tunables="$TUNED_MALLOC"
                GLIBC_TUNABLES="$tunables" wine "$build/bin/recorder_bench.exe" --one "$res" "$fps" \
                    "$seconds" "$route" "$malloc" </dev/null >"$lines.one"
                cat "$lines.one"
                cat "$lines.one" >>"$lines"
            done
        done
        wine "$build/bin/recorder_bench.exe" --table "$(winepath -w "$lines")" </dev/null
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
