#!/usr/bin/env bash
# Checks of what a user gets from an installation, one check a call:
#
#   check_install.sh man-page MANUAL          groff finds nothing to warn about
#   check_install.sh info BINARY              --help and --version
#   check_install.sh demo-recipes MANUAL PROTO_CFG
#                                             every template of the demo
#                                             table is a recipe of the manual
#   check_install.sh install CMAKE BUILD_DIR SOURCE_DIR
#                                             cmake --install into a fresh
#                                             prefix, then a start from there
#
# Each prints what went wrong and exits 1 on a failure.
set -uo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

need() {
  command -v "$1" >/dev/null || fail "$1 is not installed (Debian package $2)"
}

# Any warning groff has (-ww turns all of them on) lands on stderr.
check_man_page() {
  local manual=$1 warnings
  need groff groff-base
  [[ -f $manual ]] || fail "no manual page at $manual"
  warnings=$(groff -man -ww -z "$manual" 2>&1 >/dev/null) || fail "groff failed on $manual: $warnings"
  [[ -z $warnings ]] || fail "groff warns about $manual:"$'\n'"$warnings"
}

# The manual's recipes are what a user copies, and the demo table is what
# a user first runs: a template of the table that is not written out, as it
# stands, on a line of the manual means that one of the two has drifted.
# The table's records are 192 bytes (name 15, directory 30, send 72,
# receive 72, mark 3); in the manual "\-" is a minus and "\e" a backslash.
check_demo_recipes() {
  local manual=$1 table=$2 bytes recipes offset field template
  # Bytes, not characters, whatever the locale.
  local LC_ALL=C
  [[ -f $manual ]] || fail "no manual page at $manual"
  bytes=$(<"$table") || fail "cannot read $table"
  (( ${#bytes} > 0 && ${#bytes} % 192 == 0 )) || fail "$table is not a table of 192-byte records"
  recipes=$(sed -e 's/\\-/-/g' -e 's/\\e/\\/g' "$manual")
  for (( offset = 0; offset < ${#bytes}; offset += 192 )); do
    for field in 45 117; do
      template=${bytes:offset+field:72}
      template=${template%"${template##*[! ]}"}
      [[ -z $template ]] && continue
      grep -qxF -- "$template" <<<"$recipes" ||
        fail "the demo's template \"$template\" (${bytes:offset:15}) is not a recipe of the manual"
    done
  done
}

# RUN_OUT and RUN_ERR get what the command wrote, RUN_STATUS its status.
run() {
  local err_file
  err_file=$(mktemp) || fail "no temporary file"
  RUN_OUT=$("$@" 2>"$err_file")
  RUN_STATUS=$?
  RUN_ERR=$(<"$err_file")
  rm -f "$err_file"
}

# Both options answer on standard output, so that `quaymark --help | less`
# works, and end with status 0 without touching the terminal: they run here
# with no terminal at all.
check_info() {
  local binary=$1 option
  for option in --help --version; do
    run "$binary" "$option" </dev/null
    [[ $RUN_STATUS -eq 0 ]] || fail "quaymark $option ended with status $RUN_STATUS"
    [[ -n $RUN_OUT ]] || fail "quaymark $option printed nothing on standard output"
    [[ -z $RUN_ERR ]] || fail "quaymark $option wrote to standard error: $RUN_ERR"
  done
  run "$binary" --version </dev/null
  [[ $RUN_OUT == quaymark\ * ]] || fail "quaymark --version does not name the program: $RUN_OUT"
  run "$binary" --help </dev/null
  [[ $RUN_OUT == *"quaymark(1)"* ]] || fail "quaymark --help does not point to the manual page quaymark(1)"
}

# Starts the installed program in a pseudo-terminal of 80 x 25 made by
# script(1), with the installed examples as its files, and leaves what
# it wrote to the terminal in RUN_OUT and its status in RUN_STATUS.
# script's own standard input is /dev/null, so the program gets no key.
start_installed() {
  local prefix=$1 command
  printf -v command 'stty rows 25 cols 80 && QUAYMARK=%q exec %q' \
    "$prefix/share/quaymark/examples" "$prefix/bin/quaymark"
  command+=$(printf ' %q' "${@:2}")
  RUN_OUT=$(SHELL=/bin/sh TERM=xterm script -q -e -c "$command" /dev/null </dev/null 2>&1)
  RUN_STATUS=$?
}

# What this proves: the install rules put the program, the manual page and
# the three example files where the manual says, the files are the ones in
# the source tree, and the installed binary finds the installed settings
# file through QUAYMARK: with the port 9 it ends in "Bad Parameters" with
# status 2, which it reaches only after reading quaymark.cfg (without it, it
# would end with status 1 and "No QUAYMARK or QUAYCLR configuration file").
# What it does not prove: that the colour file and the protocol table are
# read (the bad port ends the start before them), nor anything about the
# screen beyond that one line; the end-to-end tests cover the program
# itself. The text is looked for in the raw terminal output, so the check
# relies on the line reaching the terminal as one run of characters.
check_install() {
  local cmake=$1 build_dir=$2 source_dir=$3 prefix file log
  need script util-linux
  prefix=$(mktemp -d) || fail "no temporary directory"
  trap 'rm -rf "$prefix"' EXIT
  log=$("$cmake" --install "$build_dir" --prefix "$prefix" 2>&1) || fail "cmake --install failed:"$'\n'"$log"

  for file in bin/quaymark share/man/man1/quaymark.1 \
      share/quaymark/examples/quaymark.cfg share/quaymark/examples/quayclr.cfg \
      share/quaymark/examples/proto.cfg; do
    [[ -f $prefix/$file ]] || fail "the install holds no $file"
  done
  [[ -x $prefix/bin/quaymark ]] || fail "the installed bin/quaymark is not executable"
  cmp -s "$source_dir/docs/quaymark.1" "$prefix/share/man/man1/quaymark.1" ||
    fail "the installed manual page differs from docs/quaymark.1"
  for file in quaymark.cfg quayclr.cfg proto.cfg; do
    cmp -s "$source_dir/examples/$file" "$prefix/share/quaymark/examples/$file" ||
      fail "the installed $file differs from examples/$file"
  done

  start_installed "$prefix" 9 2400
  [[ $RUN_STATUS -eq 2 ]] ||
    fail "the installed quaymark 9 2400 ended with status $RUN_STATUS, not 2; it wrote:"$'\n'"$RUN_OUT"
  [[ $RUN_OUT == *"Bad Parameters:9 2400 -- Consult Documentation"* ]] ||
    fail "the installed quaymark 9 2400 did not show its Bad Parameters line; it wrote:"$'\n'"$RUN_OUT"
}

case ${1:-} in
  man-page) check_man_page "$2" ;;
  info) check_info "$2" ;;
  demo-recipes) check_demo_recipes "$2" "$3" ;;
  install) check_install "$2" "$3" "$4" ;;
  *) fail "usage: $0 man-page MANUAL | info BINARY | demo-recipes MANUAL PROTO_CFG | install CMAKE BUILD_DIR SOURCE_DIR" ;;
esac
echo "ok: $1"
