#!/usr/bin/env bash
# Installs what is missing, builds Quaymark with its tests and runs every
# test with ctest; then runs them all again in a build with AddressSanitizer
# and UndefinedBehaviorSanitizer, and each fuzz target for a bounded time.
# QUAYMARK_QUICK=1 stops after the first ctest run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

"$top/scripts/setup.sh" --tests
cmake -S "$top" -B "$top/build-tests" -DQUAYMARK_TESTS=ON >/dev/null
cmake --build "$top/build-tests" -j "$(nproc)"
ctest --test-dir "$top/build-tests" --output-on-failure -j "$(nproc)" </dev/null
[[ "${QUAYMARK_QUICK:-}" == 1 ]] && exit 0

"$top/scripts/sanitize.sh"
"$top/scripts/fuzz.sh"
