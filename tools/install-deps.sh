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
  # the TIFF reader and writer of the image drivers
  qt5-image-formats-plugins
  # libraries
  libcurl4-openssl-dev libssl-dev liburiparser-dev zlib1g-dev liblzma-dev lzma-dev libbrotli-dev
  libpq-dev libglew-dev libglu1-mesa-dev libfreetype-dev fonts-dejavu-core libtinygltf-dev nlohmann-json3-dev libstb-dev
  libdraco-dev libsquish-dev libpcre2-dev libpcre3-dev libutfcpp-dev libwildmagic-dev libeigen3-dev
  # annotation fonts: the system font list, and the regular-only and light faces of the tests
  libfontconfig-dev
  fonts-dejavu-extra
  # stand-ins for the SDKs that are not packaged
  libassimp-dev libocct-foundation-dev libocct-modeling-data-dev libocct-modeling-algorithms-dev
  libocct-data-exchange-dev libocct-ocaf-dev
  # Open CASCADE's CMake package of the data-exchange targets references the visualization ones
  libocct-visualization-dev
  # tests
  libgtest-dev libpng-dev libtinyobjloader-dev assimp-testmodels libgmock-dev libbenchmark-dev postgresql xvfb xauth
  ca-certificates
  libgl1-mesa-dri libegl-dev libegl1-mesa-dev libosmesa6-dev
  # the convex-hull reference of the scene-graph tests
  qhull-bin
  # a private message bus for the application object's power tests
  dbus-daemon
  # the Vulkan probe (headers, loader, Mesa's CPU device lavapipe); Xlib for the GL tests' own context
  libvulkan-dev libvulkan1 mesa-vulkan-drivers libx11-dev
  # the programs test's clicks through the X server's test extension
  libxtst-dev
  # the OpenCL probe: headers, the ICD loader, pocl's CPU device for the tests
  opencl-headers ocl-icd-libopencl1 pocl-opencl-icd
  # benchmarks only
  rapidjson-dev libpqxx-dev libjwt-dev
  libmeshoptimizer-dev libopenmesh-dev
  libembree-dev
  libtbb-dev
  libcgal-dev
  # the neighbour search's yardstick (mesh library benchmark)
  libnanoflann-dev
  # the dual octree's vertex table's yardstick (mesh library benchmark)
  libabsl-dev
  # the id-list set operations' yardstick (TaskCore and database adapter benchmarks)
  libroaring-dev
  # the test proxy's SQL over HTTP runs statements on the test cluster
  python3-psycopg2
  # the yardstick of the image reductions (QzIppLib benchmark)
  libopencv-imgproc-dev
  # the batch sort's yardstick (rendering benchmark)
  libboost-dev
  # the near/far walk's and the standard frame's yardsticks (viewer kernel and display benchmarks)
  libopenscenegraph-dev
  # the main road benchmark's yardstick: a viewer opening an OBJ export of the sample
  f3d
  # reference tools of the JSON, compression and OpenSSL interoperability tests; the CA certificates
  python3 gzip xz-utils brotli openssl coreutils ca-certificates
  # the outside token issuer and verifier of the HttpKit tests (tools/jwt_peer.py
  # signs and verifies with cryptography's keys)
  python3-jwt python3-cryptography
  # the CouchDB stand-in of the HttpKit tests (npm ci of tools/couchdb_standin)
  nodejs
  # graph files of the PostgreSQL library's tests: well-formedness and a GraphML reader
  libxml2-utils python3-networkx
  # the scanner and parser generators of the viewer kernel's search language
  flex bison
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${db:Status-Status}\n' "$p" 2>/dev/null | grep -qx installed || missing+=("$p")
done
# Some nodejs builds bring npm themselves; Debian's own needs its package.
command -v npm >/dev/null 2>&1 || missing+=(npm)
# The tests run number text under a comma-decimal locale and one whose
# digit-group separator takes several bytes.
TEST_LOCALES=(de_DE fr_FR)
need_locale=0
for l in "${TEST_LOCALES[@]}"; do locale -a 2>/dev/null | grep -qix "$l.utf8" || need_locale=1; done
server=$(dpkg-query -W -f='${Version}' postgresql-15 2>/dev/null || true)
need_headers=0
[ -n "$server" ] && [ "$(dpkg-query -W -f='${db:Status-Status} ${Version}' postgresql-server-dev-15 2>/dev/null)" \
  != "installed $server" ] && need_headers=1
[ ${#missing[@]} -eq 0 ] && [ $need_locale -eq 0 ] && [ $need_headers -eq 0 ] && exit 0
SUDO=
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO=sudo
  else
    headers_pin=
    [ $need_headers -eq 0 ] || headers_pin="postgresql-server-dev-15=$server"
    echo "missing packages or locales; run as root: apt-get install -y --no-install-recommends ${missing[*]} $headers_pin locales && localedef -i de_DE -c -f UTF-8 de_DE.UTF-8 && localedef -i fr_FR -c -f UTF-8 fr_FR.UTF-8" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
log=$(mktemp); trap 'rm -f "$log"' EXIT
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}" >&2
  if ! { $SUDO apt-get update -qq && $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
    cat "$log" >&2; exit 1
  fi
fi
# The search wrapper's server module builds against the headers of the
# server it is loaded into: the headers' package is pinned to the installed
# server's version, as the newest one would also upgrade the server (and
# libpq) under running clusters. The module interface holds within a major
# version, the pin keeps the headers and the server one release.
server=$(dpkg-query -W -f='${Version}' postgresql-15 2>/dev/null || true)
headers=$(dpkg-query -W -f='${db:Status-Status} ${Version}' postgresql-server-dev-15 2>/dev/null || true)
if [ -n "$server" ] && [ "$headers" != "installed $server" ]; then
  echo "installing: postgresql-server-dev-15=$server" >&2
  if ! { $SUDO apt-get install -y -qq --no-install-recommends "postgresql-server-dev-15=$server" ||
         { $SUDO apt-get update -qq && $SUDO apt-get install -y -qq --no-install-recommends \
             "postgresql-server-dev-15=$server"; }; } >"$log" 2>&1; then
    cat "$log" >&2
    offered=$(apt-cache madison postgresql-server-dev-15 2>/dev/null | awk '{print $3}' | paste -sd ' ')
    echo "the server headers of the installed PostgreSQL $server cannot be installed (apt offers: ${offered:-none})." \
      "Upgrade the server and its headers to one release together (running clusters restart on it):" \
      "${SUDO:+$SUDO }apt-get install postgresql-15 postgresql-server-dev-15; then run this script again" >&2
    exit 1
  fi
fi
for l in "${TEST_LOCALES[@]}"; do
  locale -a 2>/dev/null | grep -qix "$l.utf8" && continue
  $SUDO localedef -i "$l" -c -f UTF-8 "$l.UTF-8" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
done
