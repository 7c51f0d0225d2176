#!/usr/bin/env bash
# The include check finds what it is there to find: each case is a small
# source tree with one include, given with the status and the report the
# check must give for it.
#
#   check_includes_test.sh CHECK_INCLUDES_SH
set -uo pipefail
check=$1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failures=0

# case NAME FILE INCLUDE STATUS REPORT: src/FILE holds the line INCLUDE
# beside a header of every folder; the check must end with STATUS and
# print REPORT (on stderr when it fails), or nothing of the kind when
# REPORT is empty.
run_case() {
  local name=$1 file=$2 include=$3 status=$4 report=$5 src out got
  src=$work/$name/src
  for folder in console os terminal sound records state screen ports progress protocols transfer startup; do
    mkdir -p "$src/$folder"
    printf '#pragma once\n#include <string>\n#include "%s/own.h"\n' "$folder" >"$src/$folder/x.h"
  done
  printf 'int main() { return 0; }\n' >"$src/main.cpp"
  mkdir -p "$(dirname "$src/$file")"
  printf '// a comment line\n%s\n' "$include" >>"$src/$file"
  out=$(bash "$check" "$src" 2>&1)
  got=$?
  if [[ $got -ne $status ]]; then
    echo "FAIL $name: status $got, not $status; it said:"$'\n'"$out"
    failures=$((failures + 1))
  elif [[ -n $report && $out != *"$report"* ]]; then
    echo "FAIL $name: the report lacks \"$report\"; it said:"$'\n'"$out"
    failures=$((failures + 1))
  elif [[ -z $report && $out == *"src/"*":"* ]]; then
    echo "FAIL $name: a report where none was due:"$'\n'"$out"
    failures=$((failures + 1))
  fi
}

run_case down screen/menu.cpp '#include "records/protocol_table.h"' 0 ''
run_case own_folder records/a.cpp '#include "records/b.h"' 0 ''
run_case system_header console/a.cpp '#include <sys/stat.h>' 0 ''
run_case main_takes_all main.cpp '#include "startup/startup.h"' 0 ''
run_case up console/screen.cpp '#include "screen/menu.h"' 1 \
  'src/console/screen.cpp:2: console (floor 0) includes screen (floor 4), a floor above'
run_case up_in_angles state/a.h '#include <startup/startup.h>' 1 \
  'src/state/a.h:2: state (floor 3) includes startup (floor 6), a floor above'
run_case up_spaced records/a.inc '  #  include "state/program_state.h"' 1 \
  'src/records/a.inc:2: records (floor 2) includes state (floor 3), a floor above'
run_case beside protocols/a.cpp '#include "transfer/transfer.h"' 1 \
  'src/protocols/a.cpp:2: protocols includes transfer, beside it on floor 5'
run_case beside_below sound/a.cpp '#include "terminal/terminal.h"' 1 \
  'src/sound/a.cpp:2: sound includes terminal, beside it on floor 1'
run_case os_below_terminal terminal/a.cpp '#include "os/fd_io.h"' 0 ''
run_case os_beside_console os/a.cpp '#include "console/text.h"' 1 \
  'src/os/a.cpp:2: os includes console, beside it on floor 0'
run_case ports_below_transfer transfer/a.cpp '#include "ports/port_check.h"' 0 ''
run_case ports_beside_screen screen/a.cpp '#include "ports/port_check.h"' 1 \
  'src/screen/a.cpp:2: screen includes ports, beside it on floor 4'
run_case progress_up progress/a.cpp '#include "transfer/transfer.h"' 1 \
  'src/progress/a.cpp:2: progress (floor 4) includes transfer (floor 5), a floor above'
run_case no_floor extra/a.cpp '#include "console/text.h"' 1 \
  'src/extra: on no floor'

if [[ $failures -gt 0 ]]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "ok: every case"
