#!/usr/bin/env bash
# Checks that every include of the program's own headers points down a
# floor: a file may include headers of its own folder and of the folders on
# the floors below it, never of a floor above nor of another folder on its
# own floor. The floors, from the ground up, as docs/design.md draws them:
#
#   0 console os   1 terminal sound   2 records   3 state   4 screen ports progress
#   5 protocols transfer   6 startup   7 main.cpp
#
#   scripts/check-includes.sh [SRC_DIR]      (default: the tree's src/)
#
# Prints each include that breaks the rule as FILE:LINE and what it is, and
# exits 1 when there is one; a folder that is on no floor is an error too,
# since its place has to be decided (here and in docs/design.md).
set -uo pipefail
src=${1:-$(cd "$(dirname "$0")/.." && pwd)/src}
[[ -d $src ]] || { echo "check-includes.sh: no directory $src" >&2; exit 2; }

declare -A floor=(
  [console]=0 [os]=0
  [terminal]=1 [sound]=1
  [records]=2
  [state]=3
  [screen]=4 [ports]=4 [progress]=4
  [protocols]=5 [transfer]=5
  [startup]=6
  [main.cpp]=7
)

faults=0
fault() {
  echo "$1" >&2
  faults=$((faults + 1))
}

for entry in "$src"/*; do
  name=$(basename "$entry")
  [[ $name == CMakeLists.txt ]] && continue
  [[ -n ${floor[$name]:-} ]] || fault "src/$name: on no floor; give it one in scripts/check-includes.sh and docs/design.md"
done

while IFS= read -r -d '' file; do
  relative=${file#"$src"/}
  folder=${relative%%/*}
  here=${floor[$folder]:-}
  [[ -n $here ]] || continue
  number=0
  while IFS= read -r line; do
    number=$((number + 1))
    # "folder/header" or <folder/header>; a header named without a folder
    # is the folder's own or the system's.
    [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"\<]([^\"\>/]+)/[^\"\>]*[\"\>] ]] || continue
    target=${BASH_REMATCH[1]}
    there=${floor[$target]:-}
    [[ -n $there && $target != "$folder" ]] || continue
    if (( there > here )); then
      fault "src/$relative:$number: $folder (floor $here) includes $target (floor $there), a floor above"
    elif (( there == here )); then
      fault "src/$relative:$number: $folder includes $target, beside it on floor $here"
    fi
  done <"$file"
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) -print0 | sort -z)

if (( faults > 0 )); then
  echo "check-includes.sh: $faults break(s) of the floors of docs/design.md" >&2
  exit 1
fi
echo "check-includes.sh: every include in $src points down a floor"
