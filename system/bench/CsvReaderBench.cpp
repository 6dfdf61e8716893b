// CSV reading of a 200 MB file in chunks, with peak memory: the reader must
// stay within its window and one chunk of rows whatever the file size. The
// baseline splits the same file's lines at commas with getline, as the floor
// any quoting parser is measured against.

#include <qzSystem/qzCsvFileReader.h>

#include "QzScratchFile.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

constexpr std::size_t kFileBytes = 200u * 1024u * 1024u;

// Written once per run, at first use; removed when the program ends.
class BigCsvFile {
public:
  BigCsvFile() {
    std::ofstream out(mFile.path(), std::ios::binary | std::ios::trunc);
    std::string row;
    std::size_t written = 0;
    for (std::size_t i = 0; written < kFileBytes; ++i) {
      row = std::to_string(i) + ",part-" + std::to_string(i * 7) + "," + std::to_string(i % 1000) +
            ".25,\"quoted, with comma\",\xC3\xA9t\xC3\xA9," + std::to_string(i * 13 % 100000) +
            "\r\n";
      out << row;
      written += row.size();
    }
  }
  const std::string& path() const { return mFile.path(); }

private:
  qzbench::ScratchFile mFile{"qzbench"};
};

const std::string& bigCsvFile() {
  static const BigCsvFile file;
  return file.path();
}

long peakRssKb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_CsvReaderChunked(benchmark::State& state) {
  const std::string& path = bigCsvFile();
  const bool guess = state.range(0) != 0;
  std::size_t rows = 0;
  for (auto _ : state) {
    qz::qzCsvFileReader reader(guess);
    reader.setFileName(path);
    bool finished = false;
    if (!reader.parseFirst(finished, 1024)) state.SkipWithError("parse failed");
    rows = reader.getTable().size();
    while (!finished) {
      if (!reader.parseNext(finished, true, 1024)) state.SkipWithError("parse failed");
      rows += reader.getTable().size();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
  state.counters["rows"] = static_cast<double>(rows);
  // The process's high-water mark: run this benchmark on its own
  // (--benchmark_filter=CsvReader) for the figure to be the reader's.
  state.counters["peakRssMB"] = static_cast<double>(peakRssKb()) / 1024.0;
}
BENCHMARK(BM_CsvReaderChunked)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GetlineSplitBaseline(benchmark::State& state) {
  const std::string& path = bigCsvFile();
  std::size_t cells = 0;
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      std::size_t start = 0;
      for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos;) {
        benchmark::DoNotOptimize(line.substr(start, comma - start));
        start = comma + 1;
        ++cells;
      }
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
  state.counters["cells"] = static_cast<double>(cells);
}
BENCHMARK(BM_GetlineSplitBaseline)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
