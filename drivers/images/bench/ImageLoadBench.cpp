// A 4096 x 4096 texture loaded through the I/O manager's image manager, beside
// the same file decoded by QImage alone (the floor: the driver decodes with
// it, then flips the rows into the scene graph's order) and by stb_image.
// Each side ends with the picture in memory in its own layout; every
// iteration decodes the whole file.

#include <qzImgDrivers/qzImgDriversInit.h>

#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSystem/qzSystemInit.h>

#include <benchmark/benchmark.h>

#include <QImage>
#include <QImageReader>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include <stb_image.h>

namespace {

constexpr int kSide = 4096;

// A photograph-like picture: smooth gradients with a little noise, so that
// neither encoder sees a trivially compressible image.
QImage texture() {
  QImage image(kSide, kSide, QImage::Format_RGB32);
  std::mt19937 noise(7);
  for (int y = 0; y < kSide; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < kSide; ++x) {
      const int n = int(noise() % 16);
      row[x] = qRgb((x / 16 + n) & 0xff, (y / 16 + n) & 0xff, ((x + y) / 32 + n) & 0xff);
    }
  }
  return image;
}

struct Files {
  std::string folder, png, jpeg;
  Files() {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeQzSceneGraph();
    qz::initializeQzImgDrivers();
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qzImageLoadBench.XXXXXX";
    folder = ::mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
    png = folder + "/texture.png";
    jpeg = folder + "/texture.jpg";
    const QImage picture = texture();
    picture.save(QString::fromStdString(png));
    picture.save(QString::fromStdString(jpeg));
  }
  ~Files() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    qz::terminateQzImgDrivers();
    qz::terminateQzSceneGraph();
    qz::terminateQzSystem();
  }
};

const Files& files() {
  static const Files made;
  return made;
}

const std::string& fileOf(const benchmark::State& state) {
  return state.range(0) == 0 ? files().png : files().jpeg;
}

void label(benchmark::State& state) {
  state.SetLabel(state.range(0) == 0 ? "PNG" : "JPEG");
  state.SetItemsProcessed(state.iterations() * std::int64_t(kSide) * kSide);
}

void ImageManager(benchmark::State& state) {
  const std::string& path = fileOf(state);
  for (auto _ : state) {
    qz::qzPointer<qz::qzImage> image;
    if (!qz::qzIoManager::get().getImageIOManager().loadImage(image, path, "",
                                                              qz::qzImage::IT_QUANTITY) ||
        image->GetBound(0) != kSide)
      state.SkipWithError("load failed");
    benchmark::DoNotOptimize(image->GetData());
  }
  label(state);
}

void QImageAlone(benchmark::State& state) {
  const QString path = QString::fromStdString(fileOf(state));
  for (auto _ : state) {
    const QImage image = QImageReader(path).read();
    if (image.width() != kSide) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(image.constBits());
  }
  label(state);
}

void StbImage(benchmark::State& state) {
  const std::string& path = fileOf(state);
  for (auto _ : state) {
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (!pixels || width != kSide) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(pixels);
    stbi_image_free(pixels);
  }
  label(state);
}

BENCHMARK(ImageManager)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QImageAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StbImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
