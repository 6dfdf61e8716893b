// Loading a triangle grid of about 100 MB of VRML text (a 1200 x 1200
// vertex grid, one IndexedFaceSet, positions only) through the driver,
// beside tinyobjloader reading the same triangles written as OBJ: the same
// numbers as the same text (shortest round-trip digits), "v" and "f" lines
// in place of the point list and the coordinate indices. Both read the
// file from disk and build their meshes inside the timing: the driver its
// welded geometry, tinyobjloader its attribute and shape arrays. Files go
// to $TMPDIR and are removed at the end. QZ_BENCH_LOAD_GRID sets the side.

#include <qzSceneGraph/qzCatalog.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSystem/qzSystemInit.h>
#include <qzVrmlDriver/qzVrmlMeshDriver.h>

#include <benchmark/benchmark.h>
#include <tiny_obj_loader.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

int gridSide() {
  const char* text = std::getenv("QZ_BENCH_LOAD_GRID");
  const int side = text ? std::atoi(text) : 0;
  return side >= 2 ? side : 1200;
}

struct Files {
  Files() {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeQzSceneGraph();
    const char* base = std::getenv("TMPDIR");
    folder = std::string(base && *base ? base : "/tmp") + "/qzVrmlLoadBench." +
             std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    write();
  }
  ~Files() {
    std::filesystem::remove_all(folder);
    qz::terminateQzSceneGraph();
    qz::terminateQzSystem();
  }

  void write() {
    side = gridSide();
    std::string points, faces, objVertices, objFaces;
    char digits[64];
    const auto number = [&](float value) {
      return std::string(digits, std::to_chars(digits, digits + sizeof(digits), value).ptr);
    };
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const std::string p = number(float(x) * 0.37f) + " " + number(float(y) * 0.61f) + " " +
                              number(float((x * 7 + y * 3) % 11) * 0.13f);
        points += p + ",\n";
        objVertices += "v " + p + "\n";
      }
    for (int y = 0; y + 1 < side; ++y)
      for (int x = 0; x + 1 < side; ++x) {
        const int a = y * side + x, b = a + 1, c = a + side, d = c + 1;
        const int corners[2][3] = {{a, b, d}, {a, d, c}};
        for (const int* t : corners) {
          faces += std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]) + " -1,\n";
          objFaces += "f " + std::to_string(t[0] + 1) + " " + std::to_string(t[1] + 1) + " " +
                      std::to_string(t[2] + 1) + "\n";
        }
        triangles += 2;
      }
    wrl = folder + "/grid.wrl";
    obj = folder + "/grid.obj";
    save(wrl, "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet {\ncoord Coordinate { point [\n" +
                  points + "] }\ncoordIndex [\n" + faces + "] } }\n");
    save(obj, objVertices + objFaces);
  }

  static void save(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool written = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (!file || std::fclose(file) != 0 || !written) throw std::runtime_error("cannot write " + path);
  }

  std::string folder, wrl, obj;
  int side = 0;
  long long triangles = 0;
};

Files& files() {
  static Files sFiles;
  return sFiles;
}

void counters(benchmark::State& state, const std::string& path) {
  state.counters["file MB"] = double(std::filesystem::file_size(path)) / 1e6;
  state.counters["triangles"] = double(files().triangles);
}

void BM_VrmlDriverLoad(benchmark::State& state) {
  const Files& input = files();
  qz::qzVrmlMeshDriver driver;
  qz::qzCatalog<qz::qzImage> images("bench");
  for (auto _ : state) {
    qz::qzCoreMeshDriver::tObjects out;
    if (!driver.loadMeshes(out, files().wrl, nullptr, {}, images) || out.size() != 1)
      throw std::runtime_error("VRML load failed");
    auto* root = static_cast<qz::qzSpatial*>(out.front().get());
    if (!root->IsDerived(qz::qzGeometry::TYPE) ||
        static_cast<qz::qzGeometry*>(root)->getIndexBuffer()->GetIndexQuantity() != 3 * input.triangles)
      throw std::runtime_error(std::string("VRML load gave another mesh: ") + root->GetType().GetName());
  }
  counters(state, files().wrl);
}

void BM_TinyObjLoad(benchmark::State& state) {
  for (auto _ : state) {
    tinyobj::ObjReader reader;
    tinyobj::ObjReaderConfig config;
    config.triangulate = false;
    if (!reader.ParseFromFile(files().obj, config) || reader.GetShapes().size() != 1 ||
        reader.GetShapes().front().mesh.indices.size() != std::size_t(3 * files().triangles))
      throw std::runtime_error("OBJ load failed");
    benchmark::DoNotOptimize(reader.GetAttrib().vertices.data());
  }
  counters(state, files().obj);
}

// One long token between two small nodes: a run of blanks, a comment or a
// string of the argument's megabytes. The scanner rescans a token that
// crosses its buffer's end; the times must grow linearly with the size.
void BM_VrmlLongToken(benchmark::State& state) {
  const std::size_t bytes = std::size_t(state.range(1)) << 20;
  std::string token;
  switch (state.range(0)) {
  case 0: token = std::string(bytes, ' '); state.SetLabel("blanks"); break;
  case 1: token = "#" + std::string(bytes, 'c') + "\n"; state.SetLabel("comment"); break;
  default: token = "Anchor { description \"" + std::string(bytes, 's') + "\" }"; state.SetLabel("string"); break;
  }
  const std::string path = files().folder + "/token.wrl";
  Files::save(path, "#VRML V2.0 utf8\nGroup {}\n" + token + "\nGroup {}\n");
  qz::qzVrmlMeshDriver driver;
  qz::qzCatalog<qz::qzImage> images("bench");
  for (auto _ : state) {
    qz::qzCoreMeshDriver::tObjects out;
    if (!driver.loadMeshes(out, path, nullptr, {}, images)) throw std::runtime_error("VRML load failed");
  }
  std::filesystem::remove(path);
}

// A few kilobytes of nested DEF/USE, each level using the one before ten
// times, with the default copy budget: the load stops with "memory
// exhausted" once the copies pass it.
void BM_VrmlUseBomb(benchmark::State& state) {
  std::string text = "#VRML V2.0 utf8\nGroup { children [ DEF L0 Group { children [ Shape { geometry Box {} } ] } ] }\n";
  for (int level = 1; level <= 12; ++level) {
    text += "Group { children [ DEF L" + std::to_string(level) + " Group { children [";
    for (int i = 0; i < 10; ++i) text += " USE L" + std::to_string(level - 1);
    text += " ] } ] }\n";
  }
  const std::string path = files().folder + "/bomb.wrl";
  Files::save(path, text);
  qz::qzVrmlMeshDriver driver;
  qz::qzCatalog<qz::qzImage> images("bench");
  for (auto _ : state) {
    qz::qzCoreMeshDriver::tObjects out;
    if (driver.loadMeshes(out, path, nullptr, {}, images)) throw std::runtime_error("the copies were not bounded");
  }
  state.counters["file KB"] = double(text.size()) / 1e3;
  std::filesystem::remove(path);
}

BENCHMARK(BM_VrmlLongToken)->ArgsProduct({{0, 1, 2}, {2, 4, 8}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VrmlUseBomb)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_VrmlDriverLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TinyObjLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
