#!/bin/bash
# Sets up a fresh Debian 12 machine, builds the whole project and runs every
# test: with no argument in the dev preset and again under the address and
# undefined-behaviour sanitizers (asan); with preset names, in those presets.
# Exit code 0 only when every test ran and passed.
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(dev asan)
bash tools/install-deps.sh
for preset in "${presets[@]}"; do
  echo "== preset $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
