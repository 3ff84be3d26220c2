#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test:
# the portable tests natively (ASan + UBSan), the fuzz targets for a short
# fixed time, and the Windows tests under Wine in an environment of their
# own (Xvfb, Wine prefix, PulseAudio) under build/test-env.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="$(nproc)"

"$root/tools/install-deps.sh" || exit 1
if [[ -f "$root/tools/upload-service/package.json" ]]; then
    (cd "$root/tools/upload-service" && npm ci --no-audit --no-fund --loglevel=error) || exit 1
fi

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
"$root/tools/test-env.sh" start "$env_dir" || { echo "test environment failed to start"; exit 1; }
trap '"$root/tools/test-env.sh" stop "$env_dir"' EXIT

passed=0
failed=0
run_ctest() {
    local preset="$1"; shift
    local log="$root/build/ctest-$preset.log"
    echo "== test $preset"
    ctest --preset "$preset" "$@" 2>&1 | tee "$log"
    local line total fails
    line="$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)"
    if [[ -z "$line" ]]; then
        failed=$((failed + 1))
        return
    fi
    fails="$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")"
    total="$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")"
    passed=$((passed + total - fails))
    failed=$((failed + fails))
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
    echo "$passed $failed" >"$root/build/ctest-windows.counts"
)
read -r passed failed <"$root/build/ctest-windows.counts"

echo
echo "Total: $passed passed, $failed failed"
((failed == 0))
