#!/usr/bin/env bash
# Builds Quaymark and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer (with the float-cast-overflow,
# float-divide-by-zero and strict bounds checks it leaves out by default;
# CMakeLists.txt) in build-asan/ and runs every test, unit and
# end-to-end, with ctest. Any report of a sanitizer fails the test it comes
# from, and so the script. CXX picks the compiler (default: the system's,
# g++ on Debian); extra ctest arguments pass through, for instance
#   scripts/sanitize.sh -R ItemReader
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-asan"

"$top/scripts/setup.sh" --tests
generator=()
command -v ninja >/dev/null && [[ ! -f "$build/CMakeCache.txt" ]] && generator=(-G Ninja)
# Unoptimised, the build takes half the time, and the sanitizers see the same faults.
cmake -S "$top" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug -DQUAYMARK_SANITIZE=ON -DQUAYMARK_TESTS=ON >/dev/null
# Without the option in CMakeLists.txt the tests would pass unsanitized.
if ! grep -q '^QUAYMARK_SANITIZE:BOOL=ON$' "$build/CMakeCache.txt"; then
  echo "sanitize.sh: CMakeLists.txt has no option QUAYMARK_SANITIZE" >&2
  exit 1
fi
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")

# LeakSanitizer stops the process with ptrace to look for leaks. Where a
# sandbox forbids that, every sanitized program dies with a fatal error at
# its end instead, so leaks are looked for only where the check works.
probe="$build/leak-probe"
echo 'int main() { return 0; }' | "$compiler" -fsanitize=address -x c++ - -o "$probe"
leaks=1
if [[ $(ASAN_OPTIONS=detect_leaks=1 "$probe" 2>&1 || true) == *"LeakSanitizer has encountered a fatal error"* ]]; then
  leaks=0
  echo "sanitize.sh: LeakSanitizer cannot work here (no ptrace); leaks are not checked" >&2
fi
# The test discovery at build time runs the sanitized test programs too.
export ASAN_OPTIONS="detect_leaks=$leaks:check_initialization_order=1:detect_stack_use_after_return=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@" </dev/null
