#!/usr/bin/env bash
# Builds the WebAssembly game and plays it in headless Chromium (tests/web/browser_test.mjs).
# Exit codes: 0 passed, 1 failed, 77 skipped (the reason is printed).
# The packages are installed when missing if CI is set or KALVEX_WEB_DEPS=1.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
source scripts/web-deps.sh
set +e

skip() {
  echo "SKIPPED: web browser test: $*"
  echo "web: 0 passed, 0 failed, 1 skipped"
  exit 77
}

chromium_bin="${KALVEX_CHROMIUM:-/usr/bin/chromium}"
missing=()
command -v emcc >/dev/null 2>&1 || missing+=("emscripten")
[ -x "$chromium_bin" ] || missing+=("chromium")
command -v node >/dev/null 2>&1 || missing+=("nodejs")
[ -n "$(kalvex_web_missing node-acorn)" ] && missing+=("node-acorn")
if [ ${#missing[@]} -gt 0 ]; then
  if [ -n "${CI:-}" ] || [ "${KALVEX_WEB_DEPS:-0}" = 1 ]; then
    # A package mirror that cannot be reached is a missing tool, not a failed game.
    (set -e; kalvex_web_install_test_deps) || skip "could not install ${missing[*]}"
  else
    skip "${missing[*]} not installed (run scripts/web-deps.sh, or set KALVEX_WEB_DEPS=1)"
  fi
fi
kalvex_web_env
if [ ! -d tests/web/node_modules/playwright-core ]; then
  (set -e; kalvex_web_install_test_deps) >/dev/null ||
    skip "playwright-core could not be installed from npm"
fi

build="${KALVEX_WEB_BUILD:-build/web}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
start=$(date +%s)
if ! KALVEX_WEB_BUILD="$build" scripts/web --build-only; then
  echo "FAILED: the web build did not build"
  echo "web: 0 passed, 1 failed"
  exit 1
fi
echo "web build took $(( $(date +%s) - start )) s"
cd tests/web && node browser_test.mjs "$build/site" --chromium "$chromium_bin" "$@"
