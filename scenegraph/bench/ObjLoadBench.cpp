// Loading one generated OBJ file of about 50 MB (v, vt, vn, f) beside
// tinyobjloader's LoadObj on the same file: bytes per second of each, our
// load in memory and out of core, and the peak resident size of each load.

#include <qzSceneGraph/qzCatalog.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzObjMeshDriver.h>

#include <benchmark/benchmark.h>
#include <tiny_obj_loader.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A 700 x 700 grid: every vertex with its texture coordinate and normal,
// every cell one triangle pair of full corners.
bool sGenerated = false;

const std::string& objFile() {
  static const std::string path = [] {
    sGenerated = true;
    const std::string file = std::filesystem::temp_directory_path().string() + "/qz-objbench-" +
                             std::to_string(getpid()) + ".obj";
    std::ofstream out(file, std::ios::binary);
    const int n = 700;
    char line[160];
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\nvt %.6f %.6f\nvn %.6f %.6f %.6f\n", x * 0.013,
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
    return file;
  }();
  return path;
}

// The process high-water mark (ru_maxrss) only grows: in one program every
// load after the largest would report that one's figure. Each benchmark
// therefore gives freed heap back, resets the mark (Linux's clear_refs "5")
// and reads VmHWM afterwards; "start_MiB" is what was resident at the reset.
double statusMiB(const char* field) {
  std::ifstream status("/proc/self/status");
  const std::string prefix = std::string(field) + ":";
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, prefix.size(), prefix) == 0) return std::stod(line.substr(prefix.size())) / 1024.0;
  return -1.0;
}

void resetPeak(benchmark::State& state) {
  malloc_trim(0);
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.close();
  if (!clear) state.SkipWithError("cannot reset the peak resident size (/proc/self/clear_refs)");
  state.counters["start_MiB"] = statusMiB("VmRSS");
}

void report(benchmark::State& state) {
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(std::filesystem::file_size(objFile())));
  state.counters["peak_MiB"] = statusMiB("VmHWM");
}

void ourLoad(benchmark::State& state, bool outOfCore) {
  const std::string& file = objFile();
  qz::qzObjMeshDriver driver;
  driver.setUseOutOfCore(outOfCore);
  resetPeak(state);
  for (auto _ : state) {
    qz::qzCatalog<qz::qzImage> images("bench");
    qz::qzCoreMeshDriver::tObjects out;
    if (!driver.loadMeshes(out, file, nullptr, {}, images)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(out);
  }
  report(state);
}

void BM_ObjLoadInMemory(benchmark::State& state) { ourLoad(state, false); }
void BM_ObjLoadOutOfCore(benchmark::State& state) { ourLoad(state, true); }

void BM_TinyObjLoad(benchmark::State& state) {
  const std::string& file = objFile();
  resetPeak(state);
  for (auto _ : state) {
    tinyobj::attrib_t attributes;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warnings, errors;
    if (!tinyobj::LoadObj(&attributes, &shapes, &materials, &warnings, &errors, file.c_str()))
      state.SkipWithError("load failed");
    benchmark::DoNotOptimize(shapes);
  }
  report(state);
}

BENCHMARK(BM_TinyObjLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ObjLoadInMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ObjLoadOutOfCore)->Unit(benchmark::kMillisecond)->Iterations(3);

// The generated file goes when the program ends.
struct RemoveFile {
  ~RemoveFile() {
    std::error_code ignored;
    if (sGenerated) std::filesystem::remove(objFile(), ignored);
  }
} sRemove;

} // namespace
