#!/bin/bash
# A throw-away PostgreSQL cluster for the tests and benchmarks: a private
# folder, trust authentication, loopback only, a free port, TLS on with a
# server certificate for "localhost" signed by a test CA (plain connections
# stay allowed), and a second CA that signed nothing the server holds.
#
#   pgtestcluster.sh start ENVFILE   start one, write its facts as shell
#                                    assignments into ENVFILE
#   pgtestcluster.sh start-ext ENVFILE  the same, the server run from a private
#                                    tree that also offers the extension
#                                    stand-ins of platform/pgextensions and
#                                    its built server module (lumerispgfdw.so
#                                    from QZ_PG_MODULE_DIR, by default from
#                                    build/*/lib/postgresql/ of the checkout)
#   pgtestcluster.sh ext-tree FOLDER make that private tree in FOLDER/tree with
#                                    initdb and pg_ctl beside the server and
#                                    print its program folder: for tests
#                                    whose code itself runs initdb and pg_ctl
#   pgtestcluster.sh stop ENVFILE    stop the cluster ENVFILE names, remove it
#   pgtestcluster.sh run CMD...      start, run CMD with the PG* variables set,
#                                    stop; passes on CMD's exit code
#   pgtestcluster.sh as-server-user CMD...  run CMD as the user the clusters
#                                    run as when called as root (else as
#                                    is), keeping the environment: for tests
#                                    whose code itself runs initdb and pg_ctl;
#                                    folders above CMD and this script get
#                                    search permission for that user
#
# initdb and pg_ctl refuse to run as root: as root the server runs as the
# postgres user (or nobody) through setpriv.
set -euo pipefail
PGBIN=${PGBIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)}
[ -x "$PGBIN/initdb" ] || { echo "no PostgreSQL server binaries (apt-get install postgresql)" >&2; exit 1; }

server_user() { id -u postgres >/dev/null 2>&1 && echo postgres || echo nobody; }
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    local u=${PGTMP_USER:-$(server_user)}
    setpriv --reuid="$u" --regid="$(id -g "$u")" --clear-groups --reset-env -- env PATH=/usr/bin:/bin "$@"
  else "$@"; fi
}

make_certificates() {   # $1: folder
  local d=$1
  local subj=(-subj)
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -keyout "$d/ca.key" -out "$d/ca.crt" \
    "${subj[@]}" "/CN=qz test CA" >/dev/null 2>&1
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -keyout "$d/otherca.key" -out "$d/otherca.crt" \
    "${subj[@]}" "/CN=qz other CA" >/dev/null 2>&1
  openssl req -newkey rsa:2048 -nodes -keyout "$d/server.key" -out "$d/server.csr" \
    "${subj[@]}" "/CN=localhost" >/dev/null 2>&1
  printf 'subjectAltName=DNS:localhost\n' >"$d/server.ext"
  openssl x509 -req -in "$d/server.csr" -CA "$d/ca.crt" -CAkey "$d/ca.key" -CAcreateserial \
    -days 2 -extfile "$d/server.ext" -out "$d/server.crt" >/dev/null 2>&1
  chmod 600 "$d/server.key"
  rm -f "$d/server.csr" "$d/ca.key" "$d/otherca.key"
}

# PostgreSQL finds its share and library folders from where its own binary
# lies (symbolic links resolved): a copy of the binary in a private tree whose
# extension folder links the system's files and holds copies of the stand-ins
# offers both, and nothing is written into system folders. The stand-ins and
# the built server modules are copied, not linked: as root the server runs
# as another user, who may not read the checkout (a home folder of mode 700).
EXT_TREE=0
EXT_SERVER=
SERVER_MODULES="lumerispgfdw.so"
# The built module $1: in QZ_PG_MODULE_DIR when set (the ctest fixture sets
# it), else in the most recently built tree of this checkout.
server_module() {
  local f
  if [ -n "${QZ_PG_MODULE_DIR:-}" ]; then f=$QZ_PG_MODULE_DIR/$1
  else f=$(ls -t "$(dirname "${BASH_SOURCE[0]}")"/../build/*/lib/postgresql/"$1" 2>/dev/null | head -1); fi
  [ -f "$f" ] && echo "$f" || true
}
make_extension_tree() {   # $1: folder, $2: more programs to copy; sets EXT_SERVER
  local t=$1/tree major share standins f program
  standins=$(dirname "${BASH_SOURCE[0]}")/../platform/pgextensions
  major=$(basename "$(dirname "$PGBIN")")
  share=/usr/share/postgresql/$major
  [ -d "$share/extension" ] || { echo "no PostgreSQL share folder $share" >&2; exit 1; }
  mkdir -p "$t/lib/postgresql/$major/bin" "$t/share/postgresql/$major/extension"
  for program in postgres ${2:-}; do cp "$PGBIN/$program" "$t/lib/postgresql/$major/bin/$program"; done
  # The library folder links the system's modules and holds a copy of the
  # built server modules of platform/pgextensions.
  mkdir "$t/lib/postgresql/$major/lib"
  ln -s "/usr/lib/postgresql/$major/lib"/* "$t/lib/postgresql/$major/lib/"
  for f in $SERVER_MODULES; do
    program=$(server_module "$f")
    if [ -n "$program" ]; then cp "$program" "$t/lib/postgresql/$major/lib/$f"
    else echo "pgtestcluster: no built server module $f (build target ${f%.so}, or set QZ_PG_MODULE_DIR):" \
      "the extensions that need it cannot be created in this cluster" >&2; fi
  done
  for f in "$share"/*; do
    [ "$(basename "$f")" = extension ] || ln -s "$f" "$t/share/postgresql/$major/"
  done
  ln -s "$share"/extension/* "$t/share/postgresql/$major/extension/"
  cp "$standins"/*.control "$standins"/*.sql "$t/share/postgresql/$major/extension/"
  EXT_SERVER=$t/lib/postgresql/$major/bin/postgres
}

# A start that fails or is interrupted leaves no server and no folder behind.
PENDING_DIR=
RUN_ENVFILE=
on_exit() {
  if [ -n "$PENDING_DIR" ]; then
    [ -f "$PENDING_DIR/data/postmaster.pid" ] &&
      { as_owner "$PGBIN/pg_ctl" -D "$PENDING_DIR/data" -m immediate -w stop >/dev/null 2>&1 || true; }
    rm -rf "$PENDING_DIR"
  fi
  [ -z "$RUN_ENVFILE" ] || stop "$RUN_ENVFILE"
}
trap on_exit EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

start() {   # $1: environment file to write
  local envfile=$1 dir port u reservation
  # A cluster an interrupted run left behind in the same file goes first.
  if grep -q '^PGTMP_DIR=' "$envfile" 2>/dev/null; then stop "$envfile"; fi
  dir=$(mktemp -d "${TMPDIR:-/tmp}/qzpgtest.XXXXXX"); PENDING_DIR=$dir; chmod 755 "$dir"
  mkdir "$dir/tls"
  make_certificates "$dir/tls"
  local server=()
  if [ "$EXT_TREE" = 1 ]; then make_extension_tree "$dir"; server=(-p "$EXT_SERVER"); fi
  if [ "$(id -u)" -eq 0 ]; then
    u=${PGTMP_USER:-$(server_user)}
    chown -R "$u:$(id -g "$u")" "$dir"
  fi
  chmod 644 "$dir/tls/ca.crt" "$dir/tls/otherca.crt"
  as_owner "$PGBIN/initdb" -D "$dir/data" -U test -A trust -E UTF8 --locale=C --no-sync \
    --no-instructions >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
  for _ in $(seq 1 20); do
    port=$(( 20000 + (RANDOM % 20000) ))
    # A port taken meanwhile only fails this start, and the next try takes another.
    if command -v ss >/dev/null 2>&1 && ss -Htln "sport = :$port" | grep -q .; then continue; fi
    # Nor one that a test of the local servers holds for the server it is
    # about to start (the reservations of its FreePort, a lock per port).
    reservation=/tmp/qzlocalservers-ports/$port
    if [ -e "$reservation" ] && command -v flock >/dev/null 2>&1 && ! flock -n "$reservation" true; then continue; fi
    if as_owner "$PGBIN/pg_ctl" "${server[@]}" -D "$dir/data" -l "$dir/server.log" -w -t 30 -o "-c listen_addresses=127.0.0.1 -p $port \
         -c unix_socket_directories=$dir -c fsync=off -c synchronous_commit=off -c full_page_writes=off \
         -c max_connections=300 -c ssl=on -c ssl_cert_file=$dir/tls/server.crt -c ssl_key_file=$dir/tls/server.key" \
         start >/dev/null; then
      cat >"$envfile" <<EOF
PGTMP_DIR=$dir
PGHOST=127.0.0.1
PGPORT=$port
PGUSER=test
PGDATABASE=postgres
QZ_PG_TEST_CA=$dir/tls/ca.crt
QZ_PG_TEST_OTHER_CA=$dir/tls/otherca.crt
EOF
      PENDING_DIR=
      return 0
    fi
  done
  cat "$dir/server.log" >&2; exit 1
}

# The server log's account of a server process that died (a signal, a PANIC
# such as a full disk under the write-ahead log), with the statement it ran:
# every test connected at that moment failed with the crash, and this says why.
crashes() {   # $1: server log
  { grep -E -A2 'terminated by signal|PANIC:' "$1" 2>/dev/null || true; } | grep -v '^--$' | head -40 || true
}

stop() {   # $1: environment file; fails when a server process had crashed
  local envfile=$1 dir crashed=
  [ -f "$envfile" ] || return 0
  dir=$(sed -n 's/^PGTMP_DIR=//p' "$envfile")
  if [ -n "$dir" ] && [ -d "$dir" ]; then
    as_owner "$PGBIN/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    crashed=$(crashes "$dir/server.log")
    rm -rf "$dir"
  fi
  rm -f "$envfile"
  if [ -n "$crashed" ]; then
    { echo "a server process of the test cluster crashed:"; echo "$crashed"; df -h "$(dirname "$dir")"; } >&2
    return 1
  fi
}

case "${1:-}" in
start) start "${2:?environment file}" ;;
start-ext) EXT_TREE=1; start "${2:?environment file}" ;;
ext-tree)
  # A second tree over the first would fail half-way through its links.
  [ ! -e "${2:?folder}/tree" ] || { echo "$2/tree exists already" >&2; exit 1; }
  mkdir -p "$2"
  make_extension_tree "$2" "initdb pg_ctl"
  dirname "$EXT_SERVER" ;;
stop) stop "${2:?environment file}" ;;
run)
  shift
  envfile=$(mktemp "${TMPDIR:-/tmp}/qzpgtest.env.XXXXXX")
  RUN_ENVFILE=$envfile
  start "$envfile"
  set -a; . "$envfile"; set +a
  "$@" ;;
as-server-user)
  shift
  trap - EXIT
  if [ "$(id -u)" -eq 0 ]; then
    u=${PGTMP_USER:-$(server_user)}
    # The program, its libraries and the test scripts live in the checkout,
    # which may sit in a private folder (CI clones into a 0700 one): the
    # user gets search permission on the folders above them, nothing more.
    for target in "$1" "$(dirname "${BASH_SOURCE[0]}")"; do
      setpriv --reuid="$u" --regid="$(id -g "$u")" --clear-groups -- test -r "$target" && continue
      folder=$(dirname "$(realpath -m "$target")")
      while [ "$folder" != / ]; do
        [ -n "$(find "$folder" -maxdepth 0 -perm -o=x)" ] || chmod o+x "$folder"
        folder=$(dirname "$folder")
      done
    done
    exec setpriv --reuid="$u" --regid="$(id -g "$u")" --clear-groups -- env HOME=/tmp "$@"
  fi
  exec "$@" ;;
*) echo "usage: $0 start ENVFILE | start-ext ENVFILE | ext-tree FOLDER | stop ENVFILE | run CMD... | as-server-user CMD..." >&2; exit 2 ;;
esac
