#!/usr/bin/env bash
# Builds Quaymark as users install it and its benchmark in build-bench/,
# installs the program there as the package does (stripped, under
# build-bench/installed), and prints the benchmark's table of figures for
# the installed program, then that of the files (the deletion, hostile
# settings files), then that of F3's repeat, then those of a transfer's
# progress (lrzsz over a throttled line: how well it is measured, what it
# costs, and a send watched by the program), then that of big directories
# (a receive and Tab among 100,000 and 1,000,000 files). Arguments go to
# all:
#
#   bench/run.sh [--runs N] [PROGRAM]
#
# The figures are medians of N runs (default 5; 2 of the progress, each
# some two minutes of transfers) with their minimum and
# maximum; PROGRAM measures another build of quaymark instead. The build is
# the default one: the default build type, Debian's hardening, libstdc++
# and libgcc linked in, the C library and the terminfo library shared
# (cmake/link.cmake). It takes a few minutes (the first run of the big
# directories makes a million files) and never fails because a figure
# misses its goal.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-bench"
installed="$build/installed"

# dialog: the program the first frame's time is held against.
"$top/scripts/setup.sh" --bench
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
[[ -f "$build/CMakeCache.txt" ]] && generator=()
echo "bench/run.sh: building the program as installed and the benchmark in $build (log: $build.log)" >&2
# The defaults are given, so that a tree configured otherwise before is
# brought back to them.
if ! { cmake -S "$top" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
         -DQUAYMARK_TESTS=ON -DQUAYMARK_BENCH=ON -DQUAYMARK_HARDENING=ON \
         -DQUAYMARK_STATIC_CXX_RUNTIME=ON -DQUAYMARK_STATIC_RUNTIME=OFF &&
       cmake --build "$build" -j "$(nproc)" \
         --target quaymark quaymark_docs quaymark_bench quaymark_file_bench quaymark_dir_bench \
           quaymark_repeat_bench quaymark_progress_bench &&
       rm -rf "$installed" &&
       cmake --install "$build" --prefix "$installed" --strip --component quaymark; } >"$build.log" 2>&1; then
  cat "$build.log" >&2
  echo "bench/run.sh: building the benchmark failed" >&2
  exit 1
fi

# The installed program, unless the arguments name another: the last
# program named is the one measured.
"$build/bench/quaymark_bench" "$installed/bin/quaymark" "$@"
"$build/bench/quaymark_file_bench" "$installed/bin/quaymark" "$@"
"$build/bench/quaymark_repeat_bench" "$installed/bin/quaymark" "$@"
"$build/bench/quaymark_progress_bench" "$installed/bin/quaymark" "$@"
exec "$build/bench/quaymark_dir_bench" "$installed/bin/quaymark" "$@"
