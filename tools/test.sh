#!/bin/bash
# Sets up a fresh Debian 12 machine, builds the whole project and runs every
# test: with no argument in the dev preset, again under the address and
# undefined-behaviour sanitizers (asan), and the thread-heavy suites under
# ThreadSanitizer (tsan), and last the fuzz preset (clang, libFuzzer), which
# builds every harness and runs nothing (their seeds replay under asan): so
# that a harness clang cannot compile is a failed run, not a finding of the
# next person who fuzzes. With preset names, in those presets.
# Exit code 0 only when every test ran and passed and every harness built.
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(dev asan tsan fuzz)
# The suites whose libraries run threads of their own (worker and concurrent
# pools, the reader services of third-party readers, the background loader,
# the HTTP and CouchDB clients, streaming, the threaded PostgreSQL queries,
# the viewer's work threads, the record store's river workers, the database
# adapter's task runners, the proxy core's restores, maintenance workers and
# rivers, the simplification and clash passes, the package installer's
# workers, the document model's and the task library's pooled work, with
# the suppressions of tools/tsan-qt-widgets.supp): only their test programs
# are built under tsan, which keeps the run within CI's time.
TSAN_SUITES=(qzSystem qzIsolatedRead qzSoftwareRenderer qzSceneGraph HttpKit LiveGenCore qzPgDatabase KalKernel PgRecordStore KevraneDBAdapter
  DaemonRelayCore qzSimplificationLib qzClashComputationLib MigrationEngine TaskCore LumerisTasks)
# The thread-heavy parts of the hub and the plug-in, whose whole suites run
# inside Qt's widgets, Mesa and D-Bus: the local VAZ manager's, the
# downloader's and the servers thread's tests (of the local servers'
# program), the data-session thread's program and the local build cache's
# (the cache builder's worker threads), each under a label.
TSAN_PARTS=(LumerisHubTrayThreads LumerisPluginDataSession LumerisPluginLocalCache)
# Test programs of those suites beyond each suite's <suite>Tests, the
# programs of those parts, and the search wrapper's server module, which the
# restored build databases of their PostgreSQL clusters load.
TSAN_EXTRA_TARGETS=(DaemonRelayCoreKnifeTests DaemonRelayCoreBuildTests DaemonRelayCoreServiceTests TaskCoreActionTests TaskCoreDriverTests TaskCorePgTests
  TaskCoreQtSuppressionProbe LumerisHubTrayLocalServersTests LumerisPluginDataSessionTests LumerisPluginLocalCacheTests
  lumerispgfdw)
bash tools/install-deps.sh
# With QZ_PRUNE_BUILDS=1 (CI, whose clone is thrown away) a preset's build
# tree is removed once its tests passed, so that the next preset builds in
# the room it took; as nobody debugs such a tree, it carries line tables only
# (-g1: backtraces and sanitizer reports keep their files and lines), which
# compiles and links faster than full debug information.
configure_args=()
if [ "${QZ_PRUNE_BUILDS:-0}" = 1 ]; then
  configure_args=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
fi
# The tests run one per processor (QZ_TEST_JOBS overrides): most of them wait
# on their servers, files and child processes as much as they compute.
test_jobs=${QZ_TEST_JOBS:-$(nproc)}
for preset in "${presets[@]}"; do
  echo "== preset $preset ($(df -h --output=avail . | tail -1 | tr -d ' ') free)"
  started=$SECONDS
  cmake --preset "$preset" "${configure_args[@]}" >/dev/null
  if [ "$preset" = tsan ]; then
    cmake --build --preset "$preset" --target "${TSAN_SUITES[@]/%/Tests}" "${TSAN_EXTRA_TARGETS[@]}"
    built=$SECONDS
    ctest --preset "$preset" -j "$test_jobs" -L "^($(IFS='|'; echo "${TSAN_SUITES[*]}|${TSAN_PARTS[*]}"))\$"
  elif [ "$preset" = fuzz ]; then
    # The harnesses only (each is the target of its seed replay, <target>.seeds),
    # with what they link and the reader programs they start: not the tests.
    mapfile -t harnesses < <(ctest --test-dir build/fuzz -N -L fuzz-seeds | sed -n 's/^ *Test *#[0-9]*: \(.*\)\.seeds$/\1/p')
    [ ${#harnesses[@]} -gt 0 ]
    cmake --build --preset fuzz --target "${harnesses[@]}"
    built=$SECONDS
    echo "== fuzz: ${#harnesses[@]} harnesses built"
  else
    cmake --build --preset "$preset"
    built=$SECONDS
    ctest --preset "$preset" -j "$test_jobs"
  fi
  echo "== preset $preset: built in $((built - started)) s, tested in $((SECONDS - built)) s"
  [ "${QZ_PRUNE_BUILDS:-0}" != 1 ] || rm -rf "build/$preset"
done
