// Web-file conversion ("qub" to gzip "ofgeom.web") of about 200 MB of
// synthetic container streams by the builder's workers (1 and 8), beside
// zlib's deflate at the builder's level 7 alone on the same "ofgeom" bytes.
// The containers are stored raw so that the setup does not spend minutes in
// LZMA; each rate counts the "ofgeom" bytes, so the figures compare.
// Goals: one worker at 0.8 times deflate or better; 8 workers 5 times one.

#include <LiveGenCore/GeometryFormatDriver.h>
#include <LiveGenCore/UniversalQebDriver.h>
#include <LiveGenCore/WebFileBuilder.h>
#include <LiveGenCore/ofGeometryPoolManager.h>

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzIoDeviceByteContainer.h>

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kTotalBytes = 200ull << 20;
// Must stay a multiple of the row length in sheet(): 40,000 vertices at 200 per row make 200 full
// rows.
constexpr int kVerticesPerMesh = 40000;

// The three vectors run in parallel: index i is the same model in each. ofgeomBytes is the sum of
// the ofgeoms sizes and the base of both rates.
struct Workload {
  std::string poolFolder;
  std::vector<std::uint64_t> descriptors;
  std::vector<std::vector<char>> qubs;
  std::vector<std::string> ofgeoms;
  std::uint64_t ofgeomBytes = 0;
};

/// A wavy sheet: positions on a grid with noise, unit normals, a triangle
/// strip of indices, as tessellated parts look.
qz::qzTriMesh* sheet(std::mt19937& random, std::uint32_t material) {
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  auto* vertices = new qz::qzVertexBuffer(layout, kVerticesPerMesh);
  std::uniform_real_distribution<float> noise(-0.01f, 0.01f);
  const int side = 200;
  for (int i = 0; i < kVerticesPerMesh; ++i) {
    // Vertex 201 is column 1 of row 1, so it sits near (0.5, 0.5). The noise is added to the
    // stored position only; height and normal use the exact grid point.
    const float x = float(i % side) * 0.5f;
    const float y = float(i / side) * 0.5f;
    float* p = vertices->PositionTuple(i);
    p[0] = x + noise(random);
    p[1] = y + noise(random);
    p[2] = std::sin(x * 0.1f) * std::cos(y * 0.1f) * 10.0f;
    float* n = vertices->NormalTuple(i);
    // These are the negated slopes of the height function. Its amplitude 10 and frequency 0.1
    // multiply to 1, so no factor appears here; changing either one means scaling nx and ny. The 1
    // under the root keeps the length from reaching zero.
    const float nx = -std::cos(x * 0.1f) * std::cos(y * 0.1f);
    const float ny = std::sin(x * 0.1f) * std::sin(y * 0.1f);
    const float length = std::sqrt(nx * nx + ny * ny + 1.0f);
    n[0] = nx / length;
    n[1] = ny / length;
    n[2] = 1.0f / length;
  }
  // 199 * 199 = 39,601 quads. The buffer's 237,606 indices must match what the loops below write,
  // as they do no bounds check.
  const int quads = (side - 1) * (kVerticesPerMesh / side - 1);
  auto* indices = new qz::qzIndexBuffer(6 * quads, qz::qzIndexBuffer::IBT_32);
  int at = 0;
  for (int row = 0; row + 1 < kVerticesPerMesh / side; ++row)
    for (int column = 0; column + 1 < side; ++column) {
      const int v = row * side + column;
      // Two separate triangles with the same winding: the first quad gives 0, 1, 200 and 1, 201,
      // 200.
      for (int corner : {v, v + 1, v + side, v + 1, v + side + 1, v + side}) indices->getData()[at++] = corner;
    }
  auto* mesh = new qz::qzTriMesh(vertices, indices);
  mesh->SetName(std::to_string(material) + "_sheet");
  return mesh;
}

const Workload& workload() {
  // Built once, on the first call, and shared by both benchmarks, which call it before their timed
  // loops.
  static const Workload w = [] {
    of::initializeZeRirAro();
    // The scene graph registers no stream classes of its own yet.
    qz::qzNode::RegisterFactory();
    qz::qzTriMesh::RegisterFactory();
    qz::qzVertexBuffer::RegisterFactory();
    qz::qzIndexBuffer::RegisterFactory();
    Workload load;
    std::string pattern = "/tmp/livegen-webbench.XXXXXX";
    load.poolFolder = std::string(::mkdtemp(pattern.data())) + "/pool";
    of::UniversalQebDriver writer(of::UniversalQebDriver::Compressors);
    writer.configureUniversalDriver(of::ofBuildProperties::CL_Raw, {}, {});
    std::mt19937 random(7);
    std::uint64_t total = 0;
    // The limit is tested against the "qub" bytes before each model, so the last model may pass
    // it. The "ofgeom" total is kept apart and can differ.
    for (std::uint32_t model = 1; total < kTotalBytes; ++model) {
      qz::qzPointer<qz::qzNode> node = new qz::qzNode();
      node->SetName(std::to_string(model));
      node->attachChild(sheet(random, 1));
      node->attachChild(sheet(random, 2));
      std::vector<char> qub;
      qz::qzIoDeviceByteContainer<std::vector<char>> device(qub);
      // The same node is saved twice, here as "qub" and below as "ofgeom", so both benchmarks work
      // on identical geometry.
      writer.editMeshDriver()->saveMeshes({node.get()}, device, nullptr, {}, false);
      std::string ofgeom;
      qz::qzIoDeviceByteContainer<std::string> plain(ofgeom);
      of::GeometryFormatDriver().saveMeshes({node.get()}, plain, nullptr, {}, false);
      total += qub.size();
      load.ofgeomBytes += ofgeom.size();
      // The upper half is unique per model: model 1 gives 10001 there and 1 in the lower half. The
      // cast must come before the shift, as a 32-bit value cannot be shifted by 32.
      load.descriptors.push_back((std::uint64_t(10000 + model) << 32) | 1);
      load.qubs.push_back(std::move(qub));
      load.ofgeoms.push_back(std::move(ofgeom));
    }
    return load;
  }();
  return w;
}

void BM_ZlibDeflateLevel7(benchmark::State& state) {
  const Workload& load = workload();
  std::vector<unsigned char> out(1 << 22);
  for (auto _ : state) {
    for (const std::string& ofgeom : load.ofgeoms) {
      z_stream stream{};
      // Adding 16 to the 15 window bits makes zlib write a gzip wrapper, the same kind of output
      // as the web files.
      deflateInit2(&stream, 7, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(ofgeom.data()));
      stream.avail_in = uInt(ofgeom.size());
      int result = Z_OK;
      while (result != Z_STREAM_END) {
        // Each round overwrites the same 4 MiB, since only the speed matters. deflate moves
        // next_in and avail_in forward itself, so only the output side is reset.
        stream.next_out = out.data();
        stream.avail_out = uInt(out.size());
        result = deflate(&stream, Z_FINISH);
      }
      benchmark::DoNotOptimize(stream.total_out);
      deflateEnd(&stream);
    }
  }
  state.SetBytesProcessed(std::int64_t(state.iterations() * load.ofgeomBytes));
}

void BM_WebConversion(benchmark::State& state) {
  const Workload& load = workload();
  of::ofGeometryPoolManager pool(load.poolFolder);
  if (!pool.openFolder()) {
    state.SkipWithError("pool not opened");
    return;
  }
  for (auto _ : state) {
    of::WebFileBuilder builder(8ull << 30, int(state.range(0)), pool);
    // Jobs are given pointers into the static workload, which outlives the builder.
    for (std::size_t i = 0; i < load.qubs.size(); ++i)
      builder.addJob(load.descriptors[i], load.qubs[i].data(), load.qubs[i].size());
    of::WebFileBuilder::tResults results;
    // Waiting inside the timed part makes the figure cover finished conversions, not just queued
    // jobs.
    if (!builder.waitForIdleAndTakeResults(results)) {
      state.SkipWithError("conversion failed");
      break;
    }
    // Deleting the written files is not timed, and it keeps one iteration's output from being
    // there for the next.
    state.PauseTiming();
    for (const auto& result : results) qz::qzDirUtils::RemoveFileUtf8(result.second);
    state.counters["workers"] = builder.getWorkerCount();
    state.ResumeTiming();
  }
  // Counts "ofgeom" bytes although the jobs are fed "qub" data, to match the deflate benchmark.
  state.SetBytesProcessed(std::int64_t(state.iterations() * load.ofgeomBytes));
}

} // namespace

// Two fixed iterations bound the run, as each one goes through the whole workload.
BENCHMARK(BM_ZlibDeflateLevel7)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
// The argument is the worker count read through state.range(0). Real time is needed because the
// conversion runs on worker threads, whose work the main thread's CPU time would leave out.
BENCHMARK(BM_WebConversion)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
