#!/usr/bin/env bash
# Installs the Debian packages the build needs, when some are missing.
# Sourced by the other scripts; pass extra package names as arguments.
set -euo pipefail

kalvex_packages=(
  cmake ninja-build g++ pkg-config
  googletest libgtest-dev libbenchmark-dev
  nlohmann-json3-dev libglm-dev libstb-dev fonts-dejavu-core
  libglfw3-dev libgl-dev libgles-dev libegl-dev libgl1-mesa-dri
  libopenal-dev libcurl4-openssl-dev
  xvfb xauth
  libdbus-1-dev dbus-daemon
  clang libclang-rt-14-dev
)

kalvex_install_deps() {
  local wanted=("${kalvex_packages[@]}" "$@") missing=()
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

kalvex_jobs() {
  nproc 2>/dev/null || echo 2
}
