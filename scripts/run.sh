#!/usr/bin/env bash
# Installs what is missing, builds Quaymark and starts it. With QUAYMARK
# unset it runs on a copy of the demo configuration in build/demo, so the
# shipped examples stay as they are.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

"$top/scripts/setup.sh"
cmake -S "$top" -B "$top/build" -DQUAYMARK_TESTS=OFF >/dev/null
cmake --build "$top/build" --target quaymark -j "$(nproc)" >/dev/null

if [[ -z "${QUAYMARK:-}" ]]; then
  if [[ ! -d "$top/build/demo" ]]; then
    mkdir -p "$top/build/demo"
    cp "$top"/examples/*.cfg "$top/build/demo/"
  fi
  export QUAYMARK="$top/build/demo"
fi
exec "$top/build/src/quaymark" "$@"
