#!/usr/bin/env bash
# The browser test of `standin report`: its page opened from a file in
# headless Chromium (tests/browser/report.test.mjs). Needs Debian's chromium,
# nodejs and npm (scripts/setup.sh installs them) and a built standin.
#   tests/browser/run.sh                         the test
#   STANDIN=path/to/standin tests/browser/run.sh another build
set -euo pipefail
cd "$(dirname "$0")"
export STANDIN=${STANDIN:-$(cd ../.. && pwd)/build/default/standin}
export CHROMIUM=${CHROMIUM:-/usr/bin/chromium}
[[ -x $STANDIN ]] || { echo "run.sh: no standin at $STANDIN (cmake --build --preset default, or set STANDIN)" >&2; exit 2; }
[[ -x $CHROMIUM ]] || { echo "run.sh: no Chromium at $CHROMIUM (scripts/setup.sh installs Debian's)" >&2; exit 2; }
start=$SECONDS
# puppeteer-core as package-lock.json pins it; it never downloads a browser.
if [[ ! -f node_modules/.package-lock.json || package-lock.json -nt node_modules/.package-lock.json ]]; then
  PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
fi
node --test report.test.mjs
echo "browser test: $((SECONDS - start)) s (with the npm install when there was one)"
