// The compressed object stream against zlib on the same bytes: a grid
// scene whose object data is about 200 MB (a 2360 x 2360 vertex grid with
// normals) saved as "qez" into memory and loaded back through the driver,
// beside compress2 at level 6 (the driver's default level) and uncompress
// of that scene's object data. Throughput counts the object data's bytes.
//
// A binary STL export of a 10 M-triangle grid (2237 x 2237 vertices) to a
// file, beside assimp's binary STL exporter writing the same grid, built as
// an aiScene of the same vertices and triangles, into the same folder.
// QZ_BENCH_QEZ_GRID and QZ_BENCH_STL_GRID set the grids' sides.

#include "QzAssimpGrid.h"
#include "QzTestMeshes.h"

#include <qzMeshDrivers/StlMeshDriver.h>
#include <qzMeshDrivers/qzCompressedFileStreamMeshDriver.h>
#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzCatalog.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSceneGraph/qzStreamVersion.h>
#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzSystemInit.h>

#include <assimp/Exporter.hpp>
#include <assimp/scene.h>

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

int side(const char* variable, int fallback) {
  const char* text = std::getenv(variable);
  return text && std::atoi(text) > 1 ? std::atoi(text) : fallback;
}

void initialise() {
  static const bool done = [] {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeQzSceneGraph();
    return true;
  }();
  (void)done;
}

using tObjects = qz::qzCoreMeshDriver::tObjects;

/// The qez grid, its object data and both compressed forms, made once.
struct QezData {
  QezData() {
    initialise();
    scene = qztest::makeGridScene(side("QZ_BENCH_QEZ_GRID", 2360), true);
    qz::qzBaseStream stream;
    stream.SetVersion(qz::qzStreamVersion::Output());
    stream.InsertTopLevel(scene.get());
    char* buffer = nullptr;
    std::uint64_t size = 0;
    if (!stream.Save(buffer, size)) throw std::runtime_error("the grid's object data could not be made");
    plain.assign(buffer, size);
    delete[] buffer;
    qz::qzIoDeviceByteContainer<std::string> device(file);
    if (!driver.saveMeshes({scene.get()}, device, nullptr, {}, false)) throw std::runtime_error("qez save failed");
    uLongf packedSize = compressBound(uLong(plain.size()));
    packed.resize(packedSize);
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(plain.data()), uLong(plain.size()), 6) != Z_OK)
      throw std::runtime_error("compress2 failed");
    packed.resize(packedSize);
  }
  qz::qzCompressedFileStreamMeshDriver driver;
  qz::qzPointer<qz::qzNode> scene;
  std::string plain, file, packed;
};

QezData& qez() {
  static QezData sData;
  return sData;
}

void SaveQez(benchmark::State& state) {
  QezData& d = qez();
  std::string bytes;
  bytes.reserve(d.file.size() + 1024);
  for (auto _ : state) {
    bytes.clear();
    qz::qzIoDeviceByteContainer<std::string> device(bytes);
    if (!d.driver.saveMeshes({d.scene.get()}, device, nullptr, {}, false)) {
      state.SkipWithError("save failed");
      return;
    }
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(d.plain.size()));
  state.counters["data_MB"] = double(d.plain.size()) / 1e6;
  state.counters["file_MB"] = double(bytes.size()) / 1e6;
}

void SaveZlib(benchmark::State& state) {
  QezData& d = qez();
  std::string out(compressBound(uLong(d.plain.size())), '\0');
  uLongf size = 0;
  for (auto _ : state) {
    size = uLongf(out.size());
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(d.plain.data()),
                  uLong(d.plain.size()), 6) != Z_OK) {
      state.SkipWithError("compress2 failed");
      return;
    }
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(d.plain.size()));
  state.counters["file_MB"] = double(size) / 1e6;
}

void LoadQez(benchmark::State& state) {
  QezData& d = qez();
  for (auto _ : state) {
    std::string copy = d.file;
    qz::qzIoDeviceByteContainer<std::string> device(copy);
    qz::qzCatalog<qz::qzImage> images("images");
    tObjects out;
    if (!d.driver.loadMeshes(out, device, nullptr, {}, images)) {
      state.SkipWithError("load failed");
      return;
    }
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(d.plain.size()));
}

void LoadZlib(benchmark::State& state) {
  QezData& d = qez();
  for (auto _ : state) {
    // The same copy of the input as the driver's load makes.
    std::string copy = d.packed;
    std::string out(d.plain.size(), '\0');
    uLongf size = uLongf(out.size());
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(copy.data()),
                   uLong(copy.size())) != Z_OK) {
      state.SkipWithError("uncompress failed");
      return;
    }
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(d.plain.size()));
}

// The object stream alone, without zlib, to the same bytes and back: what
// the qez figures hold beyond the peer's work.
void SaveObjectData(benchmark::State& state) {
  QezData& d = qez();
  for (auto _ : state) {
    qz::qzBaseStream stream;
    stream.SetVersion(qz::qzStreamVersion::Output());
    stream.InsertTopLevel(d.scene.get());
    char* buffer = nullptr;
    std::uint64_t size = 0;
    if (!stream.Save(buffer, size)) {
      state.SkipWithError("save failed");
      return;
    }
    delete[] buffer;
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(d.plain.size()));
}

void LoadObjectData(benchmark::State& state) {
  QezData& d = qez();
  for (auto _ : state) {
    qz::qzBaseStream stream;
    stream.SetVersion(qz::qzStreamVersion::Output());
    if (!stream.Load(d.plain.data(), d.plain.size())) {
      state.SkipWithError("load failed");
      return;
    }
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(d.plain.size()));
}

/// The STL grid, as our scene and as an aiScene, and a private folder.
struct StlData {
  StlData() {
    initialise();
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qzMeshDriversBenchXXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    folder = pattern;
    scene = qztest::makeGridScene(side("QZ_BENCH_STL_GRID", 2237), false);
    foreign = qztest::gridAsAiScene(*static_cast<const qz::qzGeometry*>(scene->getChild(0)), false);
    triangles = foreign->mMeshes[0]->mNumFaces;
  }
  ~StlData() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  qz::StlMeshDriver driver;
  qz::qzPointer<qz::qzNode> scene;
  std::unique_ptr<aiScene> foreign;
  std::string folder;
  unsigned triangles = 0;
};

StlData& stl() {
  static StlData sData;
  return sData;
}

void SaveStlQz(benchmark::State& state) {
  StlData& d = stl();
  const std::string path = d.folder + "/qz.stl";
  for (auto _ : state) {
    if (!d.driver.saveMeshes({d.scene.get()}, path, nullptr, {}, false)) {
      state.SkipWithError("save failed");
      return;
    }
  }
  state.counters["triangles_M"] = double(d.triangles) / 1e6;
  state.counters["file_MB"] = double(std::filesystem::file_size(path)) / 1e6;
  std::filesystem::remove(path);
}

void SaveStlAssimp(benchmark::State& state) {
  StlData& d = stl();
  const std::string path = d.folder + "/assimp.stl";
  for (auto _ : state) {
    Assimp::Exporter exporter;
    if (exporter.Export(d.foreign.get(), "stlb", path) != aiReturn_SUCCESS) {
      state.SkipWithError(exporter.GetErrorString());
      return;
    }
  }
  state.counters["triangles_M"] = double(d.triangles) / 1e6;
  state.counters["file_MB"] = double(std::filesystem::file_size(path)) / 1e6;
  std::filesystem::remove(path);
}

BENCHMARK(SaveQez)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SaveZlib)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(LoadQez)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(LoadZlib)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SaveObjectData)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(LoadObjectData)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SaveStlQz)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SaveStlAssimp)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
