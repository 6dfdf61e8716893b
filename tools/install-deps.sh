#!/bin/bash
# Installs every Debian 12 package the build, the tests and the benchmarks use.
# Idempotent and quiet: prints nothing and does nothing when all are present.
# As root it calls apt-get directly, otherwise through sudo.
set -euo pipefail
PKGS=(
  # toolchain
  g++ clang libclang-rt-14-dev cmake ninja-build pkg-config ccache mold locales
  # Qt 5.15
  qtbase5-dev libqt5opengl5-dev qtscript5-dev qtdeclarative5-dev qml-module-qtquick2 qml-module-qtqml-models2
  # libraries
  libcurl4-openssl-dev libssl-dev liburiparser-dev zlib1g-dev liblzma-dev lzma-dev libbrotli-dev
  libpq-dev libglew-dev libglu1-mesa-dev libfreetype-dev fonts-dejavu-core libtinygltf-dev nlohmann-json3-dev libstb-dev
  libdraco-dev libsquish-dev libpcre2-dev libpcre3-dev libutfcpp-dev libwildmagic-dev libeigen3-dev
  # stand-ins for the SDKs that are not packaged
  libassimp-dev libocct-foundation-dev libocct-modeling-data-dev libocct-modeling-algorithms-dev
  libocct-data-exchange-dev libocct-ocaf-dev
  # tests
  libgtest-dev libgmock-dev libbenchmark-dev postgresql xvfb xauth
  libgl1-mesa-dri libegl-dev libegl1-mesa-dev libosmesa6-dev
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${db:Status-Status}\n' "$p" 2>/dev/null | grep -qx installed || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO=sudo
  else
    echo "missing packages; run as root: apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
fi
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
log=$(mktemp); trap 'rm -f "$log"' EXIT
if ! { $SUDO apt-get update -qq && $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2; exit 1
fi
