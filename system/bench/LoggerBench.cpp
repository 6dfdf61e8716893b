// Lines per second through the logger into a size-limited, rotating file:
// each line opens, locks (process and file lock), appends and closes the file,
// so the figure is bound by those system calls. Run by hand:
//   build/dev/bin/qzSystemBench --benchmark_filter=Log

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzSystemInit.h>

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

// The library in full mode with a log file in a private temporary folder, for
// the whole benchmark run.
class LogFixture {
public:
  LogFixture() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qzbench.XXXXXX";
    mFolder = ::mkdtemp(pattern.data()) ? pattern : std::string();
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::qzLog::edit().installFileHandlerExUtf8(mFolder + "/bench.log", 1, 4 * 1024 * 1024, 4);
    qz::qzLog::edit().setEchoToConsole(false);
  }
  ~LogFixture() {
    qz::terminateQzSystem();
    std::error_code ignored;
    if (!mFolder.empty()) std::filesystem::remove_all(mFolder, ignored);
  }

private:
  std::string mFolder;
};

void setUpOnce() { static LogFixture fixture; }

void LogLinesToRotatingFile(benchmark::State& state) {
  setUpOnce();
  for (auto _ : state)
    qz::qzLogObject(qz::INFO, "Bench", qz::qzLog::editPtr())
        << "a line of about sixty bytes, number " << 12345;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LogLinesToRotatingFile)->Threads(1)->Threads(8)->UseRealTime();

void SilentDebugObject(benchmark::State& state) {
  setUpOnce();
  for (auto _ : state)
    qz::qzLogObject(qz::DEBUG, "Bench", qz::qzLog::editPtr()) << "never written " << 12345;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SilentDebugObject);

} // namespace
