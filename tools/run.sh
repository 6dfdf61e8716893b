#!/bin/bash
# Sets up a fresh Debian 12 machine, builds everything (preset dev), leaves
# what the local servers' installer would (tools/local_servers_setup.py, safe
# to run again) and starts the hub, whose login page shows the "Local" tile.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev
# The local PostgreSQL cluster refuses to run as root, and root's all-users
# folder would be /var/lib.
if [ "$(id -u)" -eq 0 ]; then
  echo "run.sh: built; run tools/run.sh again as an ordinary user to start the hub (its local servers do not run as root)" >&2
  exit 1
fi
# Qt's X platform is the one installed: a Wayland desktop serves it through
# XWayland, which sets DISPLAY.
if [ -z "${DISPLAY:-}" ]; then
  echo "run.sh: built; no X display (DISPLAY) to show the hub on: run tools/run.sh from a desktop session (or under xvfb-run)" >&2
  exit 1
fi
python3 tools/local_servers_setup.py
echo "Starting the hub: its login page shows the \"Local\" tile; a click on it starts the local servers and shows the stand-alone projects."
exec build/dev/3dAvaviLumerisHub
