#!/bin/bash
# Sets up a fresh Debian 12 machine, builds everything (preset dev) and runs
# the main program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev
echo "Built everything into build/dev/bin. The viewer (bin/3DAvaviLumeris.x64) needs the review plug-in and the hub, which do not exist yet, so nothing is started."
