// Saving about one million triangles (a 708 x 708 vertex grid, positions
// only, 32-bit indices) as WRL and WRZ, beside a bare writer of the same
// numbers and indices: std::to_chars with the same 99 significant digits
// into one buffer, then one fwrite (plain) or gzwrite (gzip, zlib's default
// level). That is the least the format costs; the driver adds its structure
// and names. Files go to $TMPDIR. QZ_BENCH_GRID sets the grid's side.

#include "QzTestMeshes.h"

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzSystemInit.h>
#include <qzVrmlDriver/qzVrmlMeshDriver.h>

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

// Times saving one grid scene in four ways, by the driver and by a bare writer, each plain and
// compressed. The scene and the output folder are built once, on the first call of fixture(), and
// shared by all four until the program exits. The driver gets the whole scene, while the bare
// writer reads the buffers of its first child, so both write the same mesh. After the timed loop
// the size of the file just written becomes a counter.
struct Fixture {
  Fixture() {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeQzSceneGraph();
    scene = qztest::makeGridScene(qztest::benchGridSide(), false, 0.1f);
    scene->UpdateGS(true);
    const char* base = std::getenv("TMPDIR");
    folder =
        std::string(base && *base ? base : "/tmp") + "/qzVrmlBench." + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
  }
  ~Fixture() {
    std::filesystem::remove_all(folder);
    // The scene must be released before the libraries end; left to the member's own destructor, it
    // would go only after both terminate calls.
    scene = nullptr;
    qz::terminateQzSceneGraph();
    qz::terminateQzSystem();
  }
  const qz::qzGeometry& mesh() const {
    // The cast is unchecked and relies on the scene's first child being the grid's geometry.
    return static_cast<const qz::qzGeometry&>(*scene->getChild(0));
  }

  qz::qzPointer<qz::qzNode> scene;
  std::string folder;
};

Fixture& fixture() {
  static Fixture sFixture;
  return sFixture;
}

void countBytes(benchmark::State& state, const std::string& path) {
  state.counters["file MB"] = double(std::filesystem::file_size(path)) / 1e6;
  state.counters["triangles"] = double(fixture().mesh().GetTriangleQuantity());
}

void saveWithDriver(benchmark::State& state, const char* name) {
  // This first use of the fixture comes before the loop, which keeps building the grid out of the
  // timing.
  const std::string path = fixture().folder + "/" + name;
  qz::qzVrmlMeshDriver driver;
  const qz::qzCoreMeshDriver::tObjects objects{qz::qzPointer<qz::qzObject>(fixture().scene.get())};
  for (auto _ : state) {
    if (!driver.saveMeshes(objects, path, nullptr, {}, false))
      throw std::runtime_error("save failed");
  }
  countBytes(state, path);
}

// The same numbers and indices, one line each, with no structure around.
std::string bareText(const qz::qzGeometry& mesh) {
  const qz::qzVertexBuffer& vertices = *mesh.getVertexBuffer();
  const qz::qzIndexBuffer& indices = *mesh.getIndexBuffer();
  std::string text;
  // 128 characters are enough: a sign, a point, four leading zeros and 99 digits make 105.
  char digits[128];
  const auto put = [&](const char* end) { text.append(digits, std::size_t(end - digits)); };
  for (int i = 0; i < vertices.GetVertexQuantity(); ++i) {
    const Wm4::Vector3<float> p = vertices.Position3(i);
    for (int k = 0; k < 3; ++k) {
      // Widening a float to double is exact, and the general format drops trailing zeros, so 0.1f
      // comes out as 0.100000001490116119384765625 and not as 99 digits.
      put(std::to_chars(digits, digits + sizeof(digits), double(p[k]), std::chars_format::general,
                        99)
              .ptr);
      text += k < 2 ? ' ' : '\n';
    }
  }
  // An incomplete triple at the end is left out. Indices 0, 1, 2 give the line "0 1 2 -1".
  for (int t = 0; t + 2 < indices.GetIndexQuantity(); t += 3) {
    for (int k = 0; k < 3; ++k) {
      put(std::to_chars(digits, digits + sizeof(digits), indices[t + k]).ptr);
      text += ' ';
    }
    text += "-1\n";
  }
  return text;
}

void saveBare(benchmark::State& state, bool compressed) {
  const std::string path = fixture().folder + (compressed ? "/bare.wrz" : "/bare.wrl");
  for (auto _ : state) {
    // The text is built anew in each pass so that formatting the numbers is timed along with the
    // writing, as it is for the driver.
    const std::string text = bareText(fixture().mesh());
    bool written = false;
    if (compressed) {
      gzFile file = gzopen(path.c_str(), "wb");
      written = file && gzwrite(file, text.data(), unsigned(text.size())) == int(text.size());
      // The close comes before the test of written, so the file is closed even after a failed
      // write. It also flushes what zlib still holds, so an error may show up only here.
      written = file && gzclose(file) == Z_OK && written;
    } else {
      std::FILE* file = std::fopen(path.c_str(), "wb");
      written = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
      written = file && std::fclose(file) == 0 && written;
    }
    if (!written) throw std::runtime_error("bare write failed");
  }
  countBytes(state, path);
}

void BM_DriverWrl(benchmark::State& state) { saveWithDriver(state, "driver.wrl"); }
void BM_BareWrl(benchmark::State& state) { saveBare(state, false); }
void BM_DriverWrz(benchmark::State& state) { saveWithDriver(state, "driver.wrz"); }
void BM_BareWrz(benchmark::State& state) { saveBare(state, true); }

// Wall-clock time also counts waiting for the disk, which CPU time would leave out.
BENCHMARK(BM_DriverWrl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareWrl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DriverWrz)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareWrz)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
