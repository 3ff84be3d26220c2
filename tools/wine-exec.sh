#!/usr/bin/env bash
# Runs a Windows executable under Wine for ctest. The test environment
# (tools/test-env.sh) provides WINEPREFIX and DISPLAY; refusing to run without
# them keeps tests away from the user's own ~/.wine.
set -euo pipefail
if [[ -z "${WINEPREFIX:-}" || -z "${DISPLAY:-}" ]]; then
    echo "wine-exec.sh: WINEPREFIX and DISPLAY must be set (run tests through tools/test.sh)" >&2
    exit 2
fi
export WINEDEBUG="${WINEDEBUG:--all}"
exec wine "$@"
