#!/bin/bash
# Sets up a fresh Debian 12 machine, builds the whole project (preset dev, or
# the preset given as first argument) and runs every test. Exit code 0 only
# when every test ran and passed.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-dev}
bash tools/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset"
