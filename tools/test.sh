#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test:
# the portable tests natively (ASan + UBSan), the fuzz targets for a short
# fixed time, and the Windows tests under Wine in an environment of their
# own (Xvfb, Wine prefix, PulseAudio) under build/test-env. Ends with
# "Total: N passed, M failed, K skipped". A source file that tools/format.sh
# would change counts as a failure, and under CI=true so does a test that
# skips for a reason the README does not state.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="$(nproc)"

# A set-up that fails counts as one failed check, and the run still ends with
# its summary line.
if ! "$root/tools/install-deps.sh" test; then
    echo "Set-up failed: tools/install-deps.sh did not install what the tests need."
    echo "Total: 0 passed, 1 failed, 0 skipped"
    exit 1
fi

# The sources must be as tools/format.sh leaves them; an unformatted file
# counts as one failed check in the summary.
echo "== format check"
format_failed=0
"$root/tools/format.sh" --check || format_failed=1

build() {
    cmake --preset "$1" >"$root/build/configure-$1.log" 2>&1 || {
        cat "$root/build/configure-$1.log"; return 1; }
    cmake --build --preset "$1" -j "$jobs" || return 1
}
mkdir -p "$root/build"
for preset in native fuzz windows; do
    echo "== build $preset"
    build "$preset" || { echo "build of $preset failed"; exit 1; }
done

env_dir="$root/build/test-env"
service_dir="$root/build/windows/tests/upload-service"
# Everything started on the way ends with the script, also on Ctrl+C: the
# service fixtures that ctest started, and (through the environment's own
# stop) every process started inside the test environment.
finish() {
    "$root/tools/upload-service/service.sh" stop "$service_dir" >/dev/null 2>&1 || true
    "$root/tools/test-env.sh" stop "$env_dir"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
"$root/tools/test-env.sh" start "$env_dir" || { echo "test environment failed to start"; exit 1; }

counts="$root/build/ctest-counts.txt"
: >"$counts"
run_ctest() {
    local preset="$1"; shift
    local log="$root/build/ctest-$preset.log"
    echo "== test $preset"
    ctest --preset "$preset" "$@" 2>&1 | tee "$log"
    python3 "$root/tools/ctest-counts.py" "$log" "$root/build/$preset/Testing/Temporary/LastTest.log" \
        "$root/README.md" >>"$counts"
}
run_ctest native -j "$jobs"
run_ctest fuzz -j "$jobs"
(
    # shellcheck disable=SC1091
    source "$env_dir/env.sh"
    # Tests that use the one desktop, clipboard or sound sink run alone,
    # after the others, so no window of a parallel test crosses them.
    run_ctest windows -j "$jobs" -LE windows-serial
    run_ctest windows -L windows-serial
)

passed=0 failed=$format_failed skipped=0 unstated=0
while IFS= read -r line; do
    if [[ "$line" =~ ^([0-9]+)\ ([0-9]+)\ ([0-9]+)$ ]]; then
        passed=$((passed + BASH_REMATCH[1]))
        failed=$((failed + BASH_REMATCH[2]))
        skipped=$((skipped + BASH_REMATCH[3]))
    elif [[ "$line" == unstated$'\t'* ]]; then
        unstated=$((unstated + 1))
    fi
done <"$counts"

echo
if ((skipped > 0)); then
    echo "Skipped tests:"
    grep -P '^(stated|unstated)\t' "$counts" | while IFS=$'\t' read -r kind name reason; do
        note=""
        [[ "$kind" == unstated ]] && note=" (a reason the README does not state)"
        echo "  $name: $reason$note"
    done
fi
if [[ "${CI:-}" == true ]] && ((unstated > 0)); then
    echo "CI: $unstated test(s) skipped for a reason the README does not state; counted as failed."
    failed=$((failed + unstated))
fi
((format_failed)) && echo "Format check: failed (run tools/format.sh)."
echo "Total: $passed passed, $failed failed, $skipped skipped"
((failed == 0))
