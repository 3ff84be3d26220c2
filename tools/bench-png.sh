#!/usr/bin/env bash
# PNG benchmark: builds bench/native/png_bench with the bench preset
# (Release, no sanitizers), installs the pinned oxipng from npm into
# bench/oxipng, and runs the benchmark over a folder of PNG screenshots
# (default: ../shared/bench/corpus from the project root). pngquant and
# optipng come from Debian. Not part of the test run.
#   tools/bench-png.sh [FOLDER]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
folder="${1:-../shared/bench/corpus}"

missing=()
command -v pngquant >/dev/null || missing+=(pngquant)
command -v optipng >/dev/null || missing+=(optipng)
if ((${#missing[@]})); then
    apt-get install -y "${missing[@]}" >/dev/null
fi

oxipng_dir="$root/bench/oxipng"
oxipng="$oxipng_dir/node_modules/oxipng/bin/oxipng-4.0.3-x86_64-unknown-linux-musl/oxipng"
if [[ ! -x "$oxipng" ]]; then
    (cd "$oxipng_dir" && npm ci --no-audit --no-fund >/dev/null)
fi

build="${BENCH_BUILD_DIR:-$root/build/bench}"
cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" --target png_bench >/dev/null
exec "$build/bin/png_bench" "$folder" --oxipng "$oxipng"
