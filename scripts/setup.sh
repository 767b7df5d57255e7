#!/usr/bin/env bash
# Installs what building and testing Orphanex needs (Debian packages). Safe to
# run again: it installs only what is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev rapidjson-dev libcli11-dev libpng-dev nettle-dev libncurses-dev libncursesw5-dev
  zlib1g-dev libstb-dev
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev wine64 wine
  groff ghostscript
  clang-format tmux
  clang-14 libclang-rt-14-dev xxd
  jq time python3
  chromium # the report's browser test (tests/browser)
)
# The browser test drives Chromium from Node (puppeteer-core from npm). A
# machine that has a Node of its own with npm keeps it; else Debian's.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
