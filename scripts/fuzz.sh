#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer in build-fuzz/, and runs each for a bounded
# time on a copy of its seed corpus kept in build-fuzz/corpus/, so that the
# repository's seeds stay as they are and what one run finds is where the
# next run starts.
#
#   scripts/fuzz.sh [SECONDS [TARGET...]]
#
# SECONDS per target: the argument, else QUAYMARK_FUZZ_SECONDS, else 20.
# TARGETs: names such as number_fuzzer; all of fuzz/corpus/ when none.
# QUAYMARK_FUZZ_JOBS targets run side by side (default: 2, or 1 on a single
# core). A crash, a leak, a time-out or running out of memory makes the
# script fail; the input that did it is kept in build-fuzz/artifacts/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-fuzz"
seconds=${1:-${QUAYMARK_FUZZ_SECONDS:-20}}
[[ $# -gt 0 ]] && shift
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz.sh: the time per target must be a whole number of seconds, not \"$seconds\"" >&2
  exit 2
fi
jobs=${QUAYMARK_FUZZ_JOBS:-$(( $(nproc) > 1 ? 2 : 1 ))}

if [[ $# -gt 0 ]]; then
  targets=("$@")
else
  targets=()
  for dir in "$top"/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi
for target in "${targets[@]}"; do
  if [[ ! -d "$top/fuzz/corpus/$target" ]]; then
    echo "fuzz.sh: no fuzz target $target: the targets are those of fuzz/corpus/" >&2
    exit 2
  fi
done

"$top/scripts/setup.sh" --fuzz

mkdir -p "$build"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
[[ -f "$build/CMakeCache.txt" ]] && generator=()
if ! CC=clang CXX=clang++ cmake -S "$top" -B "$build" "${generator[@]}" -DQUAYMARK_FUZZ=ON -DQUAYMARK_SANITIZE=ON \
       -DQUAYMARK_TESTS=OFF >"$build/build.log" 2>&1; then
  cat "$build/build.log" >&2
  exit 1
fi
if ! grep -q "/fuzz/CMakeFiles/${targets[0]}.dir" "$build/CMakeFiles/TargetDirectories.txt"; then
  echo "fuzz.sh: the build has no fuzz targets: does CMakeLists.txt add fuzz/ for QUAYMARK_FUZZ?" >&2
  exit 1
fi
if ! cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >>"$build/build.log" 2>&1; then
  cat "$build/build.log" >&2
  echo "fuzz.sh: building the fuzz targets failed" >&2
  exit 1
fi

# LeakSanitizer stops the process with ptrace to look for leaks. Where a
# sandbox forbids that, it dies with a fatal error instead of checking, so
# leaks are looked for only where the check works.
rm -rf "$build/logs"
mkdir -p "$build/logs"
leaks=1
probe=$(ASAN_OPTIONS=detect_leaks=1 "$build/fuzz/${targets[0]}" -runs=0 -artifact_prefix="$build/logs/probe-" </dev/null 2>&1 || true)
if [[ $probe == *"LeakSanitizer has encountered a fatal error"* ]]; then
  leaks=0
  echo "fuzz.sh: LeakSanitizer cannot work here (no ptrace); leaks are not checked" >&2
fi
export ASAN_OPTIONS="detect_leaks=$leaks:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

# Runs one target; its log, exit status and any failing input stay in the
# build tree.
run_target() {
  local target=$1 corpus="$build/corpus/$1" artifacts="$build/artifacts/$1/"
  mkdir -p "$corpus" "$artifacts"
  cp "$top/fuzz/corpus/$target"/* "$corpus"/
  local status=0
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -detect_leaks="$leaks" \
    -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" </dev/null >"$build/logs/$target.log" 2>&1 || status=$?
  echo "$status" >"$build/logs/$target.status"
}

running=0
for target in "${targets[@]}"; do
  if (( running >= jobs )); then
    wait -n || true
    running=$(( running - 1 ))
  fi
  echo 1 >"$build/logs/$target.status"
  : >"$build/logs/$target.log"
  run_target "$target" &
  running=$(( running + 1 ))
done
wait

# One line a target: how far it got, or what went wrong and where the input is.
failed=0
for target in "${targets[@]}"; do
  log="$build/logs/$target.log"
  status=$(cat "$build/logs/$target.status")
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  progress=$(grep -o 'cov: [0-9]* ft: [0-9]* corp: [0-9]*' "$log" | tail -n 1 |
               awk '{ print "coverage " $2 ", features " $4 ", corpus " $6 }' || true)
  if [[ $status -eq 0 ]]; then
    printf '%-20s ok      %s runs in %ss, %s\n' "$target" "${runs:-?}" "$seconds" "$progress"
  else
    failed=1
    kind=$(grep -o -m 1 'property broken: .*' "$log" ||
             grep -o -m 1 -E '(AddressSanitizer|LeakSanitizer|libFuzzer): .*|runtime error: .*' "$log" ||
             echo "exit status $status")
    input=$(sed -n "s/.*Test unit written to //p" "$log" | tail -n 1)
    printf '%-20s FAILED  %s; input: %s; log: %s\n' "$target" "$kind" "${input:-none}" "$log"
  fi
done
if [[ $failed -ne 0 ]]; then
  echo "fuzz.sh: a fuzz target failed. To repeat it: build-fuzz/fuzz/TARGET INPUT; keep the input as a regression seed in fuzz/corpus/TARGET/." >&2
fi
exit "$failed"
