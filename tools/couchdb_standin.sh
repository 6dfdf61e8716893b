#!/bin/sh
# The CouchDB stand-in of the HttpKit tests (express-pouchdb, in memory, on a
# free loopback port), pinned by tools/couchdb_standin/package*.json.
#   couchdb_standin.sh start DIR [MODE]   # npm ci into DIR when the lock changed, start, DIR/state.json
#     MODE: minimumForPouchDB (default) or fullCouchDB (security objects, _replicator, _active_tasks)
#   couchdb_standin.sh stop DIR
set -eu
here=$(cd "$(dirname "$0")/couchdb_standin" && pwd)
cmd=${1:?start or stop}
dir=${2:?state folder}
mode=${3:-minimumForPouchDB}
stop() {
  if [ -f "$dir/state.json" ]; then
    pid=$(sed -n 's/.*"pid":\([0-9]*\).*/\1/p' "$dir/state.json")
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    rm -f "$dir/state.json"
  fi
}
case $cmd in
start)
  mkdir -p "$dir"
  stop
  if ! cmp -s "$here/package-lock.json" "$dir/package-lock.json" || [ ! -d "$dir/node_modules" ]; then
    cp "$here/package.json" "$here/package-lock.json" "$dir/"
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error >npm.log 2>&1) || {
      cat "$dir/npm.log" >&2; exit 1; }
  fi
  cp "$here/server.js" "$dir/"
  (cd "$dir" && nohup node server.js "$dir" "$mode" >server.log 2>&1 </dev/null &)
  i=0
  while [ ! -f "$dir/state.json" ]; do
    i=$((i + 1))
    [ $i -gt 200 ] && { echo "CouchDB stand-in did not start" >&2; cat "$dir/server.log" >&2; exit 1; }
    sleep 0.05
  done ;;
stop) stop ;;
*) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
