#!/usr/bin/env bash
# Installs, from Debian's packages, what building Quaymark needs and is
# missing (with --tests, what testing needs; with --bench, the benchmark;
# with --fuzz, fuzzing): through sudo when not root.
set -euo pipefail

packages=(cmake g++ make pkg-config libncurses-dev libasound2-dev libvterm-dev)
case "${1:-}" in
  # lintian checks the Debian package (tests/install); locales: localedef
  # makes the ISO 8859-1 and BIG5 locales the end-to-end tests start in;
  # tmux and GNU screen are emulators of the end-to-end tests beside
  # libvterm, with bash as the shell a user runs in them; clang-format and
  # clang-tidy hold the code to .clang-format and .clang-tidy; python3 runs
  # the throttled line of tests/e2e/tools; xterm and VTE (the latter through
  # a small GTK host in Debian's python3) run headless under Xvfb, xdotool
  # typing into xterm's window; picocom and minicom start the program as
  # their transfer command (quaymark --line); C-Kermit is a protocol program
  # whose full-screen display a watched transfer shows whole.
  --tests) packages+=(libgtest-dev libvterm-dev lrzsz socat groff-base lintian locales tmux screen bash clang-format clang-tidy python3
                      xvfb xauth xterm xdotool gir1.2-vte-2.91 python3-gi gir1.2-gtk-3.0 picocom minicom ckermit) ;;
  # The benchmark needs the tests' harness, and dialog to be measured beside;
  # python3 runs the throttled line of its transfers.
  --bench) packages+=(libgtest-dev libvterm-dev lrzsz socat groff-base locales dialog python3) ;;
  # libFuzzer comes with clang's runtime libraries; the frame writer's
  # target replays its frames through libvterm.
  --fuzz) packages+=(clang libclang-rt-dev libvterm-dev) ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
