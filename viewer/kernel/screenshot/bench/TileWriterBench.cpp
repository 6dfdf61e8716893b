// The whole write of a largest tile (2048 x 2048 supersampled pixels, S 4):
// reduction, tile file and, for ids, the id set; the file goes to a
// temporary folder (page cache, so the disk is not what is measured).

#include <KalKernel/kalScreenShotListener.h>
#include <KalKernel/kalScreenshotInterface.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzPointer.h>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

struct Listener : kal::kalScreenShotListener {
  void onScreenshotStarted(const std::string&, int) override {}
  void onScreenshotProgress(const std::string&, int, int) override {}
  void onScreenshotComputed(const std::string&, std::set<kal::BaseId>&) override {}
};

struct Writer : kal::kalScreenshotInterface {
  using kal::kalScreenshotInterface::prepareResources;
  using kal::kalScreenshotInterface::saveToFile;
};

void SaveLargestTile(benchmark::State& state) {
  const bool alpha = state.range(0) == 4;
  const bool idTile = state.range(1) != 0;
  QTemporaryDir dir;
  qz::qzPointer<qz::qzCamera> camera(new qz::qzCamera());
  camera->SetFrustum(40.0f, 1.0f, 1.0f, 100.0f);
  Listener listener;
  Writer writer;
  float fov = 0.0f;
  // 1000 x 1000 at S 4: the first tile is 2048 x 2048 with 1872 kept.
  writer.prepareForNewScreenShotUtf8(dir.path().toStdString() + "/shot.png", 1000, 1000, camera, &listener, false,
                                     qz::qzCamera::CONSTANT_VERTICAL_FOV, alpha, idTile,
                                     kal::kalScreenshotFrustumSplitter::SSAA_4X, fov);
  writer.prepareResources();
  const kal::kalScreenshotJob& job = *writer.getSplitter().getCurrentJob();
  const int b = alpha || idTile ? 4 : 3;
  std::vector<unsigned char> tile(std::size_t(job.width) * job.height * b);
  std::mt19937 random(1);
  // Ids come in runs, as parts do on a picture.
  for (std::size_t i = 0; i < tile.size(); ++i) tile[i] = idTile ? static_cast<unsigned char>((i / 4096) % 7) : static_cast<unsigned char>(random());
  for (auto _ : state) {
    if (!writer.saveToFile(tile.data(), job.width * b, false, idTile)) state.SkipWithError("tile not written");
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(tile.size()));
  writer.onScreenshotDone(true);
}

BENCHMARK(SaveLargestTile)
    ->Args({3, 0})
    ->Args({4, 0})
    ->Args({4, 1})
    ->ArgNames({"components", "ids"})
    ->Unit(benchmark::kMillisecond);

} // namespace
