#!/usr/bin/env bash
# Tests the Windows build: cross-builds standin.exe and Orphanex.xdl64 (both
# flavours) with the mingw preset, builds the Linux stand-in and tests_wine
# with the default preset, and runs tests_wine: every golden script, the
# examples and the command line through `wine64 standin.exe`, compared with
# the Linux stand-in byte for byte, and the Windows-only cases.
#
# Needs wine64 (scripts/setup.sh installs it). The wine prefix lives in
# build/mingw/wine-prefix, made on the first run (about 20 s) and reused.
#   scripts/wine-test.sh [GTEST-FILTER]
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

wine_program=""
for candidate in /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
  if [[ -n "$candidate" && -x "$candidate" ]]; then
    wine_program="$candidate"
    break
  fi
done
if [[ -z "$wine_program" ]]; then
  echo "wine-test: no wine64 (install the Debian package wine64, or run scripts/setup.sh)" >&2
  exit 2
fi
wineserver_program="$(dirname "$wine_program")/wineserver"
[[ -x "$wineserver_program" ]] || wineserver_program="$(command -v wineserver)"

started=$SECONDS
echo "== Windows build (mingw-w64): standin.exe, Orphanex.xdl64"
cmake --preset mingw >/dev/null
cmake --build --preset mingw
echo "== Linux build: standin, tests_wine"
cmake --preset default >/dev/null
cmake --build --preset default --target standin orphanex orphanex_mac tests_wine
built=$SECONDS

export WINEPREFIX="$root/build/mingw/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=" # no .NET or Gecko installer prompts in a new prefix
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  echo "== wine prefix (once): $WINEPREFIX"
  "$wine_program" wineboot --init >/dev/null 2>&1
fi
# One wine server for the whole run instead of one per started program: the
# prefix is ours, so a server left in it (by wineboot) is ended first.
"$wineserver_program" --kill >/dev/null 2>&1 || true
"$wineserver_program" --wait >/dev/null 2>&1 || true
"$wineserver_program" --persistent
trap '"$wineserver_program" --kill >/dev/null 2>&1 || true' EXIT
ready=$SECONDS

echo "== tests_wine"
status=0
ORPHANEX_WINE="$wine_program" ORPHANEX_WINDOWS_BUILD="$root/build/mingw" \
  build/default/tests/tests_wine --gtest_brief=1 ${1:+--gtest_filter="$1"} || status=$?
echo "wine-test: $((SECONDS - started)) s: builds $((built - started)) s, wine prefix and server" \
  "$((ready - built)) s, tests $((SECONDS - ready)) s"
exit $status
