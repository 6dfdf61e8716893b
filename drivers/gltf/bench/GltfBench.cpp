// Loading and saving a GLB of about one million triangles (a 708 x 708 vertex
// grid with normals, 32-bit indices), beside assimp's glTF2 importer and
// exporter on the same data. Both loads parse the same bytes (the GLB our
// driver wrote) from memory into their own scene; both saves write a GLB of
// that scene to memory. QZ_BENCH_GRID sets the grid's side.

#include "QzTestMeshes.h"

#include <qzGltf/GltfMeshDriver.h>
#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzCatalog.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzSystemInit.h>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

/// The libraries, the grid scene and its GLB, made once per process.
struct Data {
  Data() {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeQzSceneGraph();
    scene = qztest::makeGridScene(qztest::benchGridSide(), true);
    glb = save(scene.get());
    if (glb.empty()) throw std::runtime_error("the grid scene could not be saved");
    // The same grid as assimp writes it: one binary buffer, as most
    // exporters write a GLB.
    Assimp::Importer importer;
    const aiScene* read = importer.ReadFileFromMemory(glb.data(), glb.size(), 0, "glb");
    Assimp::Exporter exporter;
    const aiExportDataBlob* blob = read ? exporter.ExportToBlob(read, "glb2") : nullptr;
    if (!blob) throw std::runtime_error("assimp could not write the grid");
    foreignGlb.assign(static_cast<const char*>(blob->data), blob->size);
  }
  std::string save(qz::qzSpatial* root) const {
    std::string bytes;
    qz::qzIoDeviceByteContainer<std::string> device(bytes);
    qz::qzVariant::qzVariantMapImpl options;
    options[qz::GltfMeshDriver::sOptionOriginalFile] = std::string("grid.glb");
    if (!driver.saveMeshes({qz::qzPointer<qz::qzObject>(root)}, device, nullptr, options, false)) bytes.clear();
    return bytes;
  }
  qz::GltfMeshDriver driver;
  qz::qzPointer<qz::qzNode> scene;
  /// Written by our driver: its vertex buffers travel as base64 in the JSON.
  std::string glb;
  std::string foreignGlb;
};

const std::string& input(Data& d, const benchmark::State& state) { return state.range(0) == 0 ? d.glb : d.foreignGlb; }

Data& data() {
  static Data sData;
  return sData;
}

/// The GLB loaded by our driver from memory, into out; false when it fails.
bool loadQz(Data& d, const std::string& glb, qz::qzCoreMeshDriver::tObjects& out) {
  std::string bytes = glb;
  qz::qzIoDeviceByteContainer<std::string> device(bytes);
  qz::qzCatalog<qz::qzImage> images("bench");
  return d.driver.loadMeshes(out, device, nullptr, {}, images) && out.size() == 1;
}

void LoadGlbQz(benchmark::State& state) {
  Data& d = data();
  const std::string& glb = input(d, state);
  for (auto _ : state) {
    qz::qzCoreMeshDriver::tObjects out;
    if (!loadQz(d, glb, out)) {
      state.SkipWithError("load failed");
      return;
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(glb.size()));
  state.counters["file_MB"] = double(glb.size()) / 1e6;
}

void LoadGlbAssimp(benchmark::State& state) {
  Data& d = data();
  const std::string& glb = input(d, state);
  for (auto _ : state) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFileFromMemory(glb.data(), glb.size(), 0, "glb");
    if (!scene || scene->mNumMeshes != 1) {
      state.SkipWithError(importer.GetErrorString());
      return;
    }
    benchmark::DoNotOptimize(scene);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(glb.size()));
}

void SaveGlbQz(benchmark::State& state) {
  Data& d = data();
  std::size_t size = 0;
  for (auto _ : state) {
    const std::string bytes = d.save(d.scene.get());
    if (bytes.empty()) {
      state.SkipWithError("save failed");
      return;
    }
    size = bytes.size();
  }
  state.counters["file_MB"] = double(size) / 1e6;
}

void SaveGlbAssimp(benchmark::State& state) {
  Data& d = data();
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFileFromMemory(d.glb.data(), d.glb.size(), 0, "glb");
  if (!scene) {
    state.SkipWithError(importer.GetErrorString());
    return;
  }
  std::size_t size = 0;
  for (auto _ : state) {
    Assimp::Exporter exporter;
    const aiExportDataBlob* blob = exporter.ExportToBlob(scene, "glb2");
    if (!blob) {
      state.SkipWithError(exporter.GetErrorString());
      return;
    }
    size = blob->size;
  }
  state.counters["file_MB"] = double(size) / 1e6;
}

/// A chain of `depth` nodes, each holding `perNode` one-triangle geometries
/// over the same two buffers, written by our driver: a small document of
/// many geometries under deep nodes.
std::string deepGlb(Data& d, int depth, int perNode) {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  attributes.SetNormalChannels(3);
  qz::qzPointer<qz::qzVertexBuffer> vertices = new qz::qzVertexBuffer(attributes, 3);
  vertices->Position3(1) = Wm4::Vector3<float>(1, 0, 0);
  vertices->Position3(2) = Wm4::Vector3<float>(0, 1, 0);
  qz::qzPointer<qz::qzIndexBuffer> indices = new qz::qzIndexBuffer(3, qz::qzIndexBuffer::IBT_32);
  for (int i = 0; i < 3; ++i) (*indices)[i] = i;
  qz::qzPointer<qz::qzNode> chain;
  for (int level = 0; level < depth; ++level) {
    qz::qzPointer<qz::qzNode> node = new qz::qzNode();
    const int first = chain ? 1 : 0;
    node->setNbChildren(first + perNode);
    if (chain) node->setChild(0, chain);
    for (int g = 0; g < perNode; ++g) node->setChild(first + g, new qz::qzGeometry(vertices, indices));
    chain = node;
  }
  std::string glb = d.save(chain.get());
  if (glb.empty()) throw std::runtime_error("the deep scene could not be saved");
  return glb;
}

// 200,000 geometries under chains of 10 to 1,000 nodes: the load (not the
// release of the scene) should not grow with the depth.
void LoadDeepQz(benchmark::State& state) {
  Data& d = data();
  const int depth = int(state.range(0));
  const std::string glb = deepGlb(d, depth, 200000 / depth);
  for (auto _ : state) {
    qz::qzCoreMeshDriver::tObjects out;
    if (!loadQz(d, glb, out)) {
      state.SkipWithError("load failed");
      return;
    }
    state.PauseTiming();
    out.clear();
    state.ResumeTiming();
  }
}

// Argument 0: the GLB our driver wrote; 1: the one assimp wrote.
BENCHMARK(LoadGlbQz)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadGlbAssimp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadDeepQz)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveGlbQz)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveGlbAssimp)->Unit(benchmark::kMillisecond);

} // namespace
