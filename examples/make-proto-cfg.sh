#!/bin/sh
# Writes the demo protocol table proto.cfg beside this script: one record of
# exactly 192 bytes a protocol (name 15, program directory 30, send template
# 72, receive template 72, mark 3), each field blank padded. A text too long
# for its field stops the script rather than being cut.
#
# The templates run through /bin/sh. Only the first %p, %s and %f of a
# template are replaced, so the port goes into a shell variable once. %p is
# the COM number 1 to 8; COM1 is the first serial port, /dev/ttyS0, hence
# the $((%p-1)). The programs are found on PATH, so the program directory is
# left empty: the transfer runs where Quaymark was started and typed file
# names mean what they meant there.
set -eu
LC_ALL=C
export LC_ALL

out="$(dirname "$0")/proto.cfg"
tty='t=/dev/ttyS$((%p-1));stty -F $t %s raw -echo&&'

field() {  # TEXT WIDTH
  if [ "${#1}" -gt "$2" ]; then
    echo "make-proto-cfg.sh: \"$1\" is longer than $2 characters" >&2
    exit 1
  fi
  printf "%-$2s" "$1"
}

record() {  # NAME PROGRAM-DIRECTORY SEND RECEIVE
  field "$1" 15
  field "$2" 30
  field "$3" 72
  field "$4" 72
  field "" 3
}

{
  record "ZMODEM" "" "${tty}sz -vv %f <\$t >\$t" "${tty}rz -vv <\$t >\$t"
  record "YMODEM" "" "${tty}sb -vv %f <\$t >\$t" "${tty}rb -vv <\$t >\$t"
  record "XMODEM" "" "${tty}sx -vv %f <\$t >\$t" "${tty}rx -vv %f <\$t >\$t"
  record "Kermit" "" 'kermit -l /dev/ttyS$((%p-1)) -b %s -i -s %f' 'kermit -l /dev/ttyS$((%p-1)) -b %s -i -r'
  record "Local copy" "" 'mkdir -p /tmp/quaymark-outbox&&cp %f /tmp/quaymark-outbox/' \
    'd=$PWD;cd /tmp/quaymark-outbox&&cp %f "$d"/'
} >"$out.new"
mv "$out.new" "$out"
