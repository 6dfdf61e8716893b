#!/bin/bash
# The system's main road: sets up a fresh Debian 12 machine, builds
# everything (preset dev), leaves what the local servers' installer would
# (tools/local_servers_setup.py, safe to run again) and starts the hub. Once
# the hub's "Local" tile is clicked and its local servers run, the sample
# build (tools/samplebuild, made once and kept, made again when damaged) is
# handed to the running hub, whose own packed-build installation installs it
# after its pass phrase is typed in the hub's dialog; a build already
# installed is not installed again.
#
#   run.sh [--build PACKAGE] [--software]
#     --build PACKAGE  install the packed build PACKAGE instead of the sample
#                      (its pass phrase is the user's own)
#     --software       the viewer draws on the software engine (kept in its
#                      settings for the next starts)
#
# Each failure ends with one line saying what failed and what to do; what
# it made half-way is removed.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
PACKAGE=
SAMPLE=1
SOFTWARE=0
while [ $# -gt 0 ]; do
  case "$1" in
  --build) PACKAGE=$(realpath -e -- "${2:?--build needs a packed build}" 2>/dev/null) ||
             { echo "run.sh: no packed build $2: give the path of a .parcela file" >&2; exit 2; }
           SAMPLE=0
           shift 2 ;;
  --software) SOFTWARE=1; shift ;;
  *) echo "usage: $0 [--build PACKAGE] [--software]" >&2; exit 2 ;;
  esac
done
fail() { echo "run.sh: $*" >&2; exit 1; }

# Root's build in an ordinary user's checkout is handed to that user however
# it ends (a root-owned tree stops the user's own run in CMake), whose run
# then finds it up to date or goes on with it. chown -R follows no link.
OWNER=$(stat -c %u .)
if [ "$(id -u)" -eq 0 ] && [ "$OWNER" -ne 0 ]; then
  trap '[ ! -e build ] || chown -R "$OWNER:$(stat -c %g .)" build' EXIT
fi
bash tools/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev
# The local PostgreSQL cluster refuses to run as root, and root's all-users
# folder would be /var/lib.
if [ "$(id -u)" -eq 0 ]; then
  [ "$OWNER" -ne 0 ] ||
    fail "built; its local servers do not run as root: run tools/run.sh as an ordinary user, in a checkout of that user's"
  fail "built; run tools/run.sh again as $(id -nu "$OWNER" 2>/dev/null || echo "user $OWNER") to start the hub (its local servers do not run as root)"
fi
# Qt's X platform is the one installed: a Wayland desktop serves it through
# XWayland, which sets DISPLAY.
[ -n "${DISPLAY:-}" ] ||
  fail "built; no X display (DISPLAY) to show the hub on: run tools/run.sh from a desktop session (or under xvfb-run)"
BUILD=$ROOT/build/dev
HUB=$BUILD/3dAvaviLumerisHub

prepared=$(python3 tools/local_servers_setup.py --build "$BUILD") || exit 1
echo "$prepared"
MANAGER=$(dirname "${prepared##* in }")
setting() { sed -n "/^\[localserver\]/,/^\[/s/^$1=//p" "$MANAGER/Settings.ini" | head -1; }
PGPORT=$(setting pgport)
ELASTICPORT=$(setting elasticport)

# The viewer's engine, a setting of its own that it reads at start.
if [ "$SOFTWARE" = 1 ]; then
  python3 - "${XDG_CONFIG_HOME:-$HOME/.config}/3DAvaviLumerisX64/Settings.ini" <<'EOF'
import os, sys
path = sys.argv[1]
os.makedirs(os.path.dirname(path), exist_ok=True)
lines = open(path).read().splitlines() if os.path.exists(path) else []
out, inside, done = [], False, False
for line in lines:
    if line.startswith("["):
        if inside and not done:
            out.append("engine=software"); done = True
        inside = line.strip() == "[General]"
    elif inside and line.split("=", 1)[0].strip() == "engine":
        line, done = "engine=software", True
    out.append(line)
if not done:
    if not inside:
        out.append("[General]")
    out.append("engine=software")
with open(path + ".new", "w") as new:
    new.write("\n".join(out) + "\n")
os.replace(path + ".new", path)
EOF
fi

# A port of the settings that another program holds keeps the servers from
# starting: said before the hub starts. Our own servers of an earlier hub
# that was killed are ended by the next hub, so they do not count.
for port in "$PGPORT" "$ELASTICPORT"; do
  if [ -n "$(ss -Htln "sport = :$port" 2>/dev/null)" ] &&
     ! pgrep -u "$(id -u)" -f 3DAvaviLocalDMUManagerX64 >/dev/null; then
    fail "port $port of $MANAGER/Settings.ini is in use by another program: end it, or delete that port's line there and run again"
  fi
done

# What the local servers answer, through their superuser (the hub makes it
# on first use, in a file only this user reads).
local_sql() {   # $1: database, $2: statement
  local role password
  [ -r "$MANAGER/LocalSuperuser" ] || return 1
  { read -r role; read -r password; } <"$MANAGER/LocalSuperuser" || return 1
  PGPASSWORD=$password psql -X -At -h 127.0.0.1 -p "$PGPORT" -U "$role" -d "$1" -c "$2" 2>/dev/null
}

HUB_PID=
PART=
trap '[ -z "$PART" ] || rm -f "$PART"' EXIT
stop_hub() { [ -z "$HUB_PID" ] || { kill -TERM "$HUB_PID" 2>/dev/null; wait "$HUB_PID" 2>/dev/null || true; }; }

echo "Starting the hub: click its \"Local\" tile; it starts the local servers and shows the stand-alone projects."
"$HUB" &
HUB_PID=$!
# Servers that do not answer within ten minutes of the start did not start.
for _ in $(seq 1 600); do
  kill -0 "$HUB_PID" 2>/dev/null || exit 0   # closed before signing in
  [ "$(local_sql postgres 'SELECT 1' || true)" = 1 ] && break
  sleep 1
done
[ "$(local_sql postgres 'SELECT 1' || true)" = 1 ] ||
  { stop_hub; fail "the local PostgreSQL cluster did not start within 10 minutes: see the hub's log (Parameters page) and $MANAGER"; }

SAMPLE_ID='{5a3c8d2e-6b1f-4c7a-9e2d-0f1a2b3c4d5e}'
sample_status() {   # of the sample build's record in the local manager, empty without one
  local_sql LumerisProxy "SELECT status FROM \"ProxyAdministration\".\"Builds\" WHERE dbnameorbuildid = '$SAMPLE_ID'" || true
}
installed() { [ "$(sample_status)" = 5 ]; }   # published
# The hub takes an installation once its servers' preparation is over: the
# administration database answers.
for _ in $(seq 1 300); do
  kill -0 "$HUB_PID" 2>/dev/null || exit 0
  [ -n "$(local_sql LumerisProxy 'SELECT count(*) FROM "ProxyAdministration"."Builds"' || true)" ] && break
  sleep 1
done
sleep 3
if [ "$SAMPLE" = 1 ]; then
  status=$(sample_status)
  if [ "$status" = 5 ]; then
    echo "The sample build is installed: the hub lists \"Sample machine\" under \"Sample project\"."
    wait "$HUB_PID"
    exit 0
  elif [ -n "$status" ]; then
    # Installed once: not installed again over the hub's own record.
    echo "run.sh: the sample build is installed but the hub lists it on error (status $status): delete it on the hub's MANAGE page and run tools/run.sh again" >&2
    wait "$HUB_PID"
    exit 1
  fi
  # The sample and its pass phrase, made once in the user's cache (written
  # under a temporary name, so that a cut run leaves no half-made package).
  SAMPLES=${XDG_CACHE_HOME:-$HOME/.cache}/qz-samplebuild
  mkdir -p "$SAMPLES"
  chmod 700 "$SAMPLES"
  PACKAGE=$SAMPLES/sample.parcela
  if [ ! -s "$SAMPLES/phrase" ]; then
    # Small letters and digits: typed alike on every keyboard layout.
    (umask 077
     python3 -c 'import secrets; print("".join(secrets.choice("abcdefghijkmnpqrstuvwxyz23456789") for _ in range(12)))' \
       >"$SAMPLES/phrase.new"
     mv "$SAMPLES/phrase.new" "$SAMPLES/phrase")
    rm -f "$PACKAGE"   # made with another phrase
  fi
  # The package and the phrase it was made with, as they were when it was
  # made: a package that was damaged or left without its sums is made again.
  SUMS=$SAMPLES/sample.sha256
  (cd "$SAMPLES" && sha256sum --check --status sample.sha256 2>/dev/null) || rm -f "$PACKAGE" "$SUMS"
  if [ ! -s "$PACKAGE" ]; then
    PART=$PACKAGE.part
    { read -r role; read -r password; } <"$MANAGER/LocalSuperuser"
    PGHOST=127.0.0.1 PGPORT=$PGPORT PGUSER=$role PGPASSWORD=$password "$BUILD/bin/samplebuild" "$PART" "$SAMPLES/phrase" ||
      { stop_hub; fail "the sample build could not be made (above): run tools/run.sh again"; }
    (cd "$SAMPLES" && sha256sum sample.parcela.part phrase | sed 's/sample\.parcela\.part$/sample.parcela/' >sample.sha256.new)
    mv "$PART" "$PACKAGE"
    mv "$SUMS.new" "$SUMS"
    PART=
  fi
  # The phrase stays in its file, which only this user reads: never on the
  # terminal, whose output may be kept.
  echo "Installing the sample build through the hub: type in its dialog the pass phrase that $SAMPLES/phrase holds (cat \"$SAMPLES/phrase\")."
else
  echo "Installing $PACKAGE through the hub: type its pass phrase in the hub's dialog."
fi
"$HUB" -installparcela "$PACKAGE" >/dev/null 2>&1 || true
# The hub's log, which each start writes anew, names the file of each build
# that it installed at the end of a line (a longer name holding this one is
# another file), and says when the file handed to it has no header it reads:
# typing the phrase again does not mend that.
HUBLOG=${XDG_CONFIG_HOME:-$HOME/.config}/3DAvaviLumerisX64/log_hub.txt
package_installed() {
  local line
  while IFS= read -r line; do
    [[ $line == *" installed from file $PACKAGE" ]] && return 0
  done < <(grep -F " installed from file $PACKAGE" "$HUBLOG" 2>/dev/null)
  return 1
}
unreadable() { grep -qF "installParcela error => " "$HUBLOG" 2>/dev/null; }
if [ "$SAMPLE" = 1 ]; then
  check=installed
  ready="The sample build is installed: the hub lists \"Sample machine\" under \"Sample project\"; select it and press START."
  again="tools/run.sh"
  what="the sample build"
else
  check=package_installed
  ready="$PACKAGE is installed: the hub lists it on its MANAGE page; select it on the PROJECT page and press START."
  again="tools/run.sh --build \"$PACKAGE\""
  what=$PACKAGE
fi
for _ in $(seq 1 900); do
  kill -0 "$HUB_PID" 2>/dev/null || exit 0
  "$check" && break
  unreadable && break
  sleep 1
done
if "$check"; then
  echo "$ready"
elif unreadable; then
  if [ "$SAMPLE" = 1 ]; then
    rm -f "$PACKAGE" "$SUMS"   # made again by the next run
    unread_do="run tools/run.sh again to make it again"
  else
    unread_do="give the path of another .parcela file"
  fi
  echo "run.sh: $what is no packed build the hub can read (its log $HUBLOG says why): $unread_do" >&2
else
  echo "run.sh: $what is not installed yet: the hub's dialog says why; run $again to hand it over again" >&2
fi
wait "$HUB_PID"
