#!/usr/bin/env bash
# Renders the web page of callstat --html in Debian's Chromium, headless, and reads it back
# against the run's bulletins (tests/browser/check-page.mjs: the demo board and a board with code
# page 437 names). Installs chromium, the DejaVu fonts that the page's font stack names first,
# and node with npm when they are missing; the npm packages (puppeteer-core, axe-core) come at
# the versions of tests/browser/package-lock.json, and none of them downloads a browser.
# Usage: .ci/browser-check.sh [--screenshot FILE]   (build directory: $BROWSER_BUILD_DIR, default
# build; --screenshot also writes the demo's page as a PNG, as docs/web-page.png is made)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BROWSER_BUILD_DIR:-build}

need=()
[ -x /usr/bin/chromium ] || need+=(chromium)
[ -e /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf ] || need+=(fonts-dejavu-core)
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
command -v iconv >/dev/null || need+=(libc-bin)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${need[@]}"
fi

if [ ! -x "$build/bin/callstat" ]; then
  cmake -S . -B "$build" -DCALLSTAT_WERROR=ON >/dev/null
  cmake --build "$build" -j "$(nproc)" --target callstat >/dev/null
fi

# puppeteer-core brings no browser of its own; the variable only makes sure of it.
(cd tests/browser && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
node tests/browser/check-page.mjs "$build/bin/callstat" examples/demo "$@"
