#!/usr/bin/env bash
# Installs what is missing, builds Quaymark with its tests, and runs every
# test with ctest.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

"$top/scripts/setup.sh" --tests
cmake -S "$top" -B "$top/build-tests" -DQUAYMARK_TESTS=ON >/dev/null
cmake --build "$top/build-tests" -j "$(nproc)"
ctest --test-dir "$top/build-tests" --output-on-failure -j "$(nproc)"
