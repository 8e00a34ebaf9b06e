#!/usr/bin/env bash
# Installs what the web build and its browser test need: Debian's emscripten, node-acorn and
# chromium, plus playwright-core from npm (no browser download: it drives /usr/bin/chromium).
# Sourced by scripts/web and tests/web/run.sh, or run directly.
set -euo pipefail

kalvex_web_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
kalvex_web_packages=(emscripten node-acorn nodejs python3 binaryen brotli python3-fonttools)

kalvex_web_missing() {
  local p missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  echo "${missing[*]:-}"
}

kalvex_web_apt() {
  local missing
  missing="$(kalvex_web_missing "$@")"
  [ -z "$missing" ] && return 0
  echo "Installing: $missing"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
}

# The emscripten tools look up the acorn module through NODE_PATH.
kalvex_web_env() {
  local acorn
  acorn="$(dpkg -L node-acorn 2>/dev/null | grep -E '/acorn/package\.json$' | head -n1 || true)"
  if [ -n "$acorn" ]; then
    export NODE_PATH="$(dirname "$(dirname "$acorn")")${NODE_PATH:+:$NODE_PATH}"
  fi
}

kalvex_web_install_build_deps() {
  kalvex_web_apt "${kalvex_web_packages[@]}"
  kalvex_web_env
}

kalvex_web_install_test_deps() {
  kalvex_web_install_build_deps
  kalvex_web_apt chromium fonts-dejavu-core
  # playwright-core drives the system chromium; it never downloads a browser.
  if [ ! -d "$kalvex_web_root/tests/web/node_modules/playwright-core" ]; then
    (cd "$kalvex_web_root/tests/web" &&
      PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm install --no-audit --no-fund --silent)
  fi
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  kalvex_web_install_test_deps
fi
