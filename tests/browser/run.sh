#!/usr/bin/env bash
# The browser test of `standin report`: its page opened from a file in
# headless Chromium (tests/browser/report.test.mjs). Needs Debian's chromium,
# nodejs and npm (scripts/setup.sh installs them) and a built standin. ctest
# runs it as browser.report.
#   tests/browser/run.sh                         the test
#   STANDIN=path/to/standin tests/browser/run.sh another build
# Where Chromium, Node or npm is missing the test is skipped, and says so
# (exit 77, which ctest counts as skipped), unless ORPHANEX_BROWSER_TEST is
# `required` (as .ci/run sets it): then it fails.
set -euo pipefail
cd "$(dirname "$0")"
export STANDIN=${STANDIN:-$(cd ../.. && pwd)/build/default/standin}
export CHROMIUM=${CHROMIUM:-/usr/bin/chromium}
[[ -x $STANDIN ]] || { echo "run.sh: no standin at $STANDIN (cmake --build --preset default, or set STANDIN)" >&2; exit 2; }
absent() {
  if [[ ${ORPHANEX_BROWSER_TEST:-} == required ]]; then
    echo "run.sh: $1 (scripts/setup.sh installs it)" >&2
    exit 2
  fi
  echo "browser test SKIPPED: $1 (scripts/setup.sh installs it; ORPHANEX_BROWSER_TEST=required makes this a failure)" >&2
  exit 77
}
[[ -x $CHROMIUM ]] || absent "no Chromium at $CHROMIUM"
command -v node >/dev/null || absent "no node"
command -v npm >/dev/null || absent "no npm"
start=$SECONDS
# puppeteer-core as package-lock.json pins it; it never downloads a browser.
if [[ ! -f node_modules/.package-lock.json || package-lock.json -nt node_modules/.package-lock.json ]]; then
  PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
fi
node --test report.test.mjs
echo "browser test: $((SECONDS - start)) s (with the npm install when there was one)"
