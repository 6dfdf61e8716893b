// Loading generated OBJ files (v, vt, vn, f) beside tinyobjloader's LoadObj
// on the same file, from about 1 KB to about 100 MB: bytes per second of
// each, our load in memory (corners welded into indexed vertices, which
// tinyobjloader does not do) and, on the largest file, out of core. The
// peak resident size a load adds is measured in a child process of its own
// that makes one load, so no earlier load or other benchmark of this
// process counts in it. Then loads as a review build makes them, from disk
// through the mesh manager, out of core (the default): the largest file and
// 1,000 small files; files whose one-triangle faces go round many groups;
// and materials that share their texture maps or have one each.

#include "QzObjGrid.h"

#include <qzSceneGraph/qzCatalog.h>
#include <qzSceneGraph/qzCoreImageDrivers.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzImageIOManager.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzMeshManager.h>
#include <qzSceneGraph/qzObjMeshDriver.h>

#include <benchmark/benchmark.h>
#include <tiny_obj_loader.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// A generated file in the temporary folder, named by its kind; it goes
// when the program ends.
class BenchFile {
public:
  BenchFile(const std::string& kind, const std::function<void(std::ostream&)>& write) {
    mPath = std::filesystem::temp_directory_path().string() + "/qz-objbench-" + std::to_string(getpid()) + "-" +
            kind + ".obj";
    std::ofstream out(mPath, std::ios::binary);
    write(out);
  }
  BenchFile(const BenchFile&) = delete;
  BenchFile& operator=(const BenchFile&) = delete;
  ~BenchFile() {
    std::error_code ignored;
    std::filesystem::remove(mPath, ignored);
  }
  const std::string& path() const { return mPath; }

private:
  std::string mPath;
};

class GridFile : public BenchFile {
public:
  explicit GridFile(int n, int variant = 0)
      : BenchFile(std::to_string(n) + (variant ? "-" + std::to_string(variant) : std::string()),
                  [&](std::ostream& out) { qztest::writeObjGrid(out, n, variant); }) {}
};

const std::string& objFile(int n) {
  static std::map<int, GridFile> files;
  return files.try_emplace(n, n).first->second.path();
}

long statusKiB(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string word;
  long value = -1;
  while (status >> word)
    if (word == key && status >> value) return value;
  return -1;
}

// In the child, the free heap the parent kept goes back to the system first
// (a load reusing those pages would not grow the resident size), then the
// high-water mark starts again from the resident size (writing 5 to
// clear_refs), so the figure is what the load adds.
double loadPeakMiB(const std::function<bool()>& load) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    malloc_trim(0);
    const int refs = open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    const bool reset = refs >= 0 && write(refs, "5", 1) == 1;
    if (refs >= 0) close(refs);
    const long before = statusKiB("VmRSS:");
    double peak = -1;
    if (reset && load()) peak = double(statusKiB("VmHWM:") - before) / 1024.0;
    const bool sent = write(pipeEnds[1], &peak, sizeof peak) == ssize_t(sizeof peak);
    _exit(sent ? 0 : 1);
  }
  close(pipeEnds[1]);
  double peak = -1;
  if (child < 0 || read(pipeEnds[0], &peak, sizeof peak) != ssize_t(sizeof peak)) peak = -1;
  close(pipeEnds[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return peak;
}

void report(benchmark::State& state, const std::string& file, const std::function<bool()>& load) {
  const auto bytes = std::int64_t(std::filesystem::file_size(file));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes);
  state.counters["file_KiB"] = double(bytes) / 1024.0;
  state.counters["peak_MiB"] = loadPeakMiB(load);
}

bool ourLoadOnce(const std::string& file, bool outOfCore) {
  qz::qzObjMeshDriver driver;
  driver.setUseOutOfCore(outOfCore);
  qz::qzCatalog<qz::qzImage> images("bench");
  qz::qzCoreMeshDriver::tObjects out;
  return driver.loadMeshes(out, file, nullptr, {}, images);
}

bool tinyLoadOnce(const std::string& file) {
  tinyobj::attrib_t attributes;
  std::vector<tinyobj::shape_t> shapes;
  std::vector<tinyobj::material_t> materials;
  std::string warnings, errors;
  const bool loaded = tinyobj::LoadObj(&attributes, &shapes, &materials, &warnings, &errors, file.c_str());
  benchmark::DoNotOptimize(shapes);
  return loaded;
}

void ourLoad(benchmark::State& state, const std::string& file, bool outOfCore) {
  qz::qzObjMeshDriver driver;
  driver.setUseOutOfCore(outOfCore);
  for (auto _ : state) {
    qz::qzCatalog<qz::qzImage> images("bench");
    qz::qzCoreMeshDriver::tObjects out;
    if (!driver.loadMeshes(out, file, nullptr, {}, images)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(out);
  }
  report(state, file, [&] { return ourLoadOnce(file, outOfCore); });
}

void tinyLoad(benchmark::State& state, const std::string& file) {
  for (auto _ : state)
    if (!tinyLoadOnce(file)) state.SkipWithError("load failed");
  report(state, file, [&] { return tinyLoadOnce(file); });
}

void BM_ObjLoadInMemory(benchmark::State& state) { ourLoad(state, objFile(int(state.range(0))), false); }
void BM_ObjLoadOutOfCore(benchmark::State& state) { ourLoad(state, objFile(int(state.range(0))), true); }

void BM_TinyObjLoad(benchmark::State& state) { tinyLoad(state, objFile(int(state.range(0)))); }

// Grid sides of files of about 1 KB, 45 KB and 3.6 MB; 700 gives about 100 MB.
void smallFiles(benchmark::internal::Benchmark* b) { b->Arg(3)->Arg(18)->Arg(142)->Unit(benchmark::kMicrosecond); }
constexpr int kLarge = 700;

BENCHMARK(BM_TinyObjLoad)->Apply(smallFiles);
BENCHMARK(BM_ObjLoadInMemory)->Apply(smallFiles);
BENCHMARK(BM_TinyObjLoad)->Arg(kLarge)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ObjLoadInMemory)->Arg(kLarge)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ObjLoadOutOfCore)->Arg(kLarge)->Unit(benchmark::kMillisecond)->Iterations(3);

// As the viewer loads a large part: from disk through the I/O manager's
// mesh manager, with the driver's defaults (out of core), beside
// BM_TinyObjLoad on the same file.
bool managerLoadOnce(const std::string& file) {
  static const bool initialized = (qz::impl::initializeSceneGraphIo(), true);
  benchmark::DoNotOptimize(initialized);
  qz::qzCatalog<qz::qzImage> images("bench");
  qz::qzCoreMeshDriver::tObjects out;
  const bool loaded = qz::qzIoManager::get().getMeshManager().loadMeshes(out, file, nullptr, {}, &images);
  benchmark::DoNotOptimize(out);
  return loaded;
}

void BM_ObjLoadThroughManager(benchmark::State& state) {
  const std::string& file = objFile(int(state.range(0)));
  for (auto _ : state)
    if (!managerLoadOnce(file)) state.SkipWithError("load failed");
  report(state, file, [&] { return managerLoadOnce(file); });
}
BENCHMARK(BM_ObjLoadThroughManager)->Arg(kLarge)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---------------------------------------------------------------- many files

// 1,000 grids of 3 x 3 to 8 x 8 vertices, 1.1 to 9.4 KB each, every one a
// file of its own.
constexpr int kManyFiles = 1000;
const std::vector<std::string>& manyFiles() {
  static std::vector<std::unique_ptr<GridFile>> files;
  static std::vector<std::string> paths;
  if (paths.empty())
    for (int i = 0; i < kManyFiles; ++i) {
      files.push_back(std::make_unique<GridFile>(3 + i % 6, i + 1));
      paths.push_back(files.back()->path());
    }
  return paths;
}

// As the viewer loads a part: the I/O manager's mesh manager picks the OBJ
// driver by the extension, with the driver's defaults (out of core).
void BM_ObjManyFilesThroughManager(benchmark::State& state) {
  const std::vector<std::string>& paths = manyFiles();
  static const bool initialized = (qz::impl::initializeSceneGraphIo(), true);
  benchmark::DoNotOptimize(initialized);
  const qz::qzMeshManager& manager = qz::qzIoManager::get().getMeshManager();
  for (auto _ : state)
    for (const std::string& path : paths) {
      qz::qzCatalog<qz::qzImage> images("bench");
      qz::qzCoreMeshDriver::tObjects out;
      if (!manager.loadMeshes(out, path, nullptr, {}, &images)) state.SkipWithError("load failed");
      benchmark::DoNotOptimize(out);
    }
  qztest::reportFiles(state, paths);
}

void BM_TinyObjManyFiles(benchmark::State& state) {
  const std::vector<std::string>& paths = manyFiles();
  for (auto _ : state)
    for (const std::string& path : paths)
      if (!tinyLoadOnce(path)) state.SkipWithError("load failed");
  qztest::reportFiles(state, paths);
}

BENCHMARK(BM_TinyObjManyFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjManyFilesThroughManager)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------- groups in turn

// A file of 2,000 one-triangle faces in each of the groups, over a strip of
// 2,002 vertices; the faces go from group to group after every run of
// them: a run of 1 moves round all groups at each face, a run of 2,000
// writes each group whole.
constexpr int kFacesPerGroup = 2000;
void writeInterleaved(std::ostream& out, int groups, int run) {
  char line[96];
  for (int i = 0; i < kFacesPerGroup + 2; ++i) {
    std::snprintf(line, sizeof line, "v %d %d 0\n", i / 2, i % 2);
    out << line;
  }
  for (int start = 0; start < kFacesPerGroup; start += run)
    for (int g = 0; g < groups; ++g) {
      out << "g part" << g << "\n";
      for (int f = start; f < start + run && f < kFacesPerGroup; ++f) {
        std::snprintf(line, sizeof line, "f %d %d %d\n", f + 1, f + 2, f + 3);
        out << line;
      }
    }
}

class InterleavedFile : public BenchFile {
public:
  InterleavedFile(int groups, int run)
      : BenchFile("g" + std::to_string(groups) + "-r" + std::to_string(run),
                  [&](std::ostream& out) { writeInterleaved(out, groups, run); }) {}
};

const std::string& interleavedFile(int groups, int run) {
  static std::map<std::pair<int, int>, InterleavedFile> files;
  return files.try_emplace({groups, run}, groups, run).first->second.path();
}

void BM_ObjInterleavedGroups(benchmark::State& state) {
  ourLoad(state, interleavedFile(int(state.range(0)), int(state.range(1))), state.range(2) != 0);
}

void BM_TinyObjInterleavedGroups(benchmark::State& state) {
  tinyLoad(state, interleavedFile(int(state.range(0)), int(state.range(1))));
}

// Groups x run; ours in memory (0) and out of core (1).
void interleavings(benchmark::internal::Benchmark* b, bool ours) {
  for (int groups : {40, 400})
    for (int run : {1, 50, kFacesPerGroup}) {
      if (ours)
        b->Args({groups, run, 0})->Args({groups, run, 1});
      else
        b->Args({groups, run, 0});
    }
  b->ArgNames({"groups", "run", "out_of_core"})->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK(BM_TinyObjInterleavedGroups)->Apply([](benchmark::internal::Benchmark* b) { interleavings(b, false); });
BENCHMARK(BM_ObjInterleavedGroups)->Apply([](benchmark::internal::Benchmark* b) { interleavings(b, true); });


// -------------------------------------------------- shared material maps

// An image driver that makes a 2 x 2 image of the first bytes of the file,
// standing in for the image-format library's, which this benchmark does
// not link: the load still opens and reads every map it has not met yet.
class RawImageDriver : public qz::qzCoreImageIODriver {
public:
  HandleRequestResult canLoad(const qz::qzDeviceExtensionRequest& request,
                              const qz::qzVariant::qzVariantMapImpl&) const override {
    return request.first == nullptr && request.second == "raw" ? PREFERRED_HANDLER : CANNOT_HANDLE;
  }
  HandleRequestResult canSave(const std::string&, const qz::qzVariant::qzVariantMapImpl&) const override {
    return CANNOT_HANDLE;
  }
  bool loadImage(qz::qzPointer<qz::qzImage>& image, const std::string& path, const std::string& name,
                 qz::qzImage::FormatMode) const override {
    auto* pixels = new unsigned char[16]();
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(pixels), 16);
    image = new qz::qzImage(qz::qzImage::IT_RGBA8888, 2, 2, pixels, name.c_str());
    return true;
  }
  bool saveImage(const qz::qzImage&, const std::string&) const override { return false; }
};

// One OBJ file of groups of one triangle, each with a material of its own
// whose diffuse map is one of `maps` image files, in a folder of its own.
class MaterialScene {
public:
  MaterialScene(int materials, int maps) {
    mFolder = std::filesystem::temp_directory_path().string() + "/qz-objbench-" + std::to_string(getpid()) + "-m" +
              std::to_string(materials) + "-" + std::to_string(maps);
    std::filesystem::create_directories(mFolder);
    for (int i = 0; i < maps; ++i) std::ofstream(mFolder + "/map" + std::to_string(i) + ".raw") << "0123456789abcdef";
    std::ofstream mtl(mFolder + "/scene.mtl");
    for (int m = 0; m < materials; ++m)
      mtl << "newmtl mat" << m << "\nKd 0.5 0.5 0.5\nmap_Kd map" << m % maps << ".raw\n";
    std::ofstream obj(path());
    obj << "mtllib scene.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int m = 0; m < materials; ++m) obj << "g part" << m << "\nusemtl mat" << m << "\nf 1 2 3\n";
  }
  MaterialScene(const MaterialScene&) = delete;
  MaterialScene& operator=(const MaterialScene&) = delete;
  ~MaterialScene() {
    std::error_code ignored;
    std::filesystem::remove_all(mFolder, ignored);
  }
  std::string path() const { return mFolder + "/scene.obj"; }
  std::string folder() const { return mFolder + "/"; }

private:
  std::string mFolder;
};

const MaterialScene& materialScene(int materials, int maps) {
  static std::map<std::pair<int, int>, MaterialScene> scenes;
  return scenes.try_emplace({materials, maps}, materials, maps).first->second;
}

// Materials x maps: every material shares one map, or each has its own.
// Both sides do the same work on the map files: each distinct file once a
// load, however many materials name it, checked to be a regular file
// (stat), then opened, read and closed by the stand-in driver above, which
// makes its image. Ours does this inside its load (the loader checks the
// file and the image manager picks the driver by the extension), and also
// gives every material a texture state naming its image in the catalog; the
// peer, which only parses, is followed by what a viewer using it has to do
// for the same maps: name each material's diffuse map from the file's
// folder, read the files it has not met yet, and keep each material's image.
// The counter `images` is the map files each side read in a load.
RawImageDriver& rawImages() {
  static RawImageDriver raw;
  return raw;
}

void BM_ObjSharedMaps(benchmark::State& state) {
  const MaterialScene& scene = materialScene(int(state.range(0)), int(state.range(1)));
  static const bool initialized = (qz::impl::initializeSceneGraphIo(), true);
  benchmark::DoNotOptimize(initialized);
  qz::qzIoManager::edit().editImageIOManager().registerDriver(&rawImages(), true);
  qz::qzObjMeshDriver driver;
  std::size_t readCount = 0;
  for (auto _ : state) {
    qz::qzCatalog<qz::qzImage> images("bench");
    qz::qzCoreMeshDriver::tObjects out;
    if (!driver.loadMeshes(out, scene.path(), nullptr, {}, images)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(out);
    readCount = images.size();
  }
  qz::qzIoManager::edit().editImageIOManager().unregisterDriver(&rawImages());
  state.SetItemsProcessed(std::int64_t(state.iterations()) * state.range(0));
  state.counters["images"] = double(readCount);
}

// The map files of the materials tinyobjloader gave, each read once, and
// every material's image (null for a material without a diffuse map);
// false when a map is not a regular file or cannot be read.
bool readTinyObjMaps(const std::vector<tinyobj::material_t>& materials, const std::string& folder,
                     std::map<std::string, qz::qzPointer<qz::qzImage>>& read,
                     std::vector<qz::qzPointer<qz::qzImage>>& imageOf) {
  imageOf.assign(materials.size(), qz::qzPointer<qz::qzImage>());
  for (std::size_t m = 0; m < materials.size(); ++m) {
    const std::string& name = materials[m].diffuse_texname;
    if (name.empty()) continue;
    const std::string path = folder + name;
    auto found = read.find(path);
    if (found == read.end()) {
      struct stat info {};
      qz::qzPointer<qz::qzImage> image;
      // The format mode our load asks of the image drivers.
      if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
          !rawImages().loadImage(image, path, name, qz::qzImage::FormatMode(36)) || !image)
        return false;
      found = read.emplace(path, image).first;
    }
    imageOf[m] = found->second;
  }
  return true;
}

void BM_TinyObjSharedMaps(benchmark::State& state) {
  const MaterialScene& scene = materialScene(int(state.range(0)), int(state.range(1)));
  const std::string file = scene.path(), folder = scene.folder();
  std::size_t readCount = 0;
  for (auto _ : state) {
    tinyobj::attrib_t attributes;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warnings, errors;
    std::map<std::string, qz::qzPointer<qz::qzImage>> read;
    std::vector<qz::qzPointer<qz::qzImage>> imageOf;
    if (!tinyobj::LoadObj(&attributes, &shapes, &materials, &warnings, &errors, file.c_str(), folder.c_str()) ||
        materials.size() != std::size_t(state.range(0)) || !readTinyObjMaps(materials, folder, read, imageOf))
      state.SkipWithError("load failed");
    benchmark::DoNotOptimize(shapes);
    benchmark::DoNotOptimize(imageOf);
    readCount = read.size();
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * state.range(0));
  state.counters["images"] = double(readCount);
}

void materialSweep(benchmark::internal::Benchmark* b) {
  for (int materials : {10, 100, 1000}) b->Args({materials, 1})->Args({materials, materials});
  b->ArgNames({"materials", "maps"})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_TinyObjSharedMaps)->Apply(materialSweep);
BENCHMARK(BM_ObjSharedMaps)->Apply(materialSweep);

} // namespace
