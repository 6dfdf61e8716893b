#pragma once

// An n x n grid written as an OBJ file: the small parts of the many-file
// load benchmarks, which read it as OBJ or convert it to their format; and
// what those benchmarks report of the files they loaded.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace qztest {

/// Every vertex with its texture coordinate and normal, every cell one
/// triangle pair of full corners. variant moves the grid by a thousandth a
/// step, so that files of one side differ.
inline void writeObjGrid(std::ostream& out, int n, int variant) {
  char line[256];
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\nvt %.6f %.6f\nvn %.6f %.6f %.6f\n", x * 0.013 + variant * 0.001,
                    y * 0.017, (x ^ y) * 0.001, double(x) / n, double(y) / n, 0.0, 0.0, 1.0);
      out << line;
    }
  for (int y = 0; y + 1 < n; ++y)
    for (int x = 0; x + 1 < n; ++x) {
      const int a = y * n + x + 1, b = a + 1, c = a + n + 1, d = a + n;
      std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d\nf %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b,
                    b, b, c, c, c, a, a, a, c, c, c, d, d, d);
      out << line;
    }
}

/// The bytes and files of paths, loaded once an iteration, as the
/// benchmark's rates; returns the bytes of one pass.
inline std::int64_t reportFiles(benchmark::State& state, const std::vector<std::string>& paths) {
  std::int64_t bytes = 0;
  for (const std::string& path : paths) bytes += std::int64_t(std::filesystem::file_size(path));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(paths.size()));
  return bytes;
}

} // namespace qztest
