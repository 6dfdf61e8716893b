#pragma once

// What the screenshot tests share: a listener that records its calls, a
// writer that opens the protected steps to the test, and a reader that
// assembles the tile files of a job folder the way the screenshot program
// does (every row checked against the picture), so that the tests judge
// the files by the picture they make.

#include <KalKernel/kalScreenShotListener.h>
#include <KalKernel/kalScreenshotFrustumSplitter.h>
#include <KalKernel/kalScreenshotInterface.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace kaltest {

struct RecordingListener : kal::kalScreenShotListener {
  std::vector<std::string> calls;
  std::string computedPath;
  std::set<kal::BaseId> ids;
  int progressCalls = 0;
  /// Runs inside onScreenshotComputed.
  std::function<void()> whenComputed;
  /// When set, replaces the default capture result file.
  std::function<std::string(const std::string&)> buildResult;

  void onScreenshotStarted(const std::string& path, int jobs) override {
    calls.push_back("started " + path + " " + std::to_string(jobs));
  }
  void onScreenshotProgress(const std::string& text, int index, int jobs) override {
    ++progressCalls;
    calls.push_back("progress '" + text + "' " + std::to_string(index) + "/" + std::to_string(jobs));
  }
  void onScreenshotComputed(const std::string& path, std::set<kal::BaseId>& idSet) override {
    computedPath = path;
    ids = idSet;
    calls.push_back("computed " + path);
    if (whenComputed) whenComputed();
  }
  std::string buildCaptureResultFileUtf8(const std::string& folder, unsigned w, unsigned h, unsigned format,
                                         unsigned count, bool extractIds, const std::string& output) override {
    if (buildResult) return buildResult(folder);
    return kal::kalScreenShotListener::buildCaptureResultFileUtf8(folder, w, h, format, count, extractIds, output);
  }
};

struct TestWriter : kal::kalScreenshotInterface {
  using kal::kalScreenshotInterface::freeResources;
  using kal::kalScreenshotInterface::onAllTilesComputed;
  using kal::kalScreenshotInterface::onJobBegin;
  using kal::kalScreenshotInterface::prepareResources;
  using kal::kalScreenshotInterface::saveToFile;
};

/// The picture that the tiles of a job folder make, top row first, rows
/// 4-byte aligned.
struct Assembled {
  int width = 0;
  int height = 0;
  int format = 0;
  int tileCount = 0;
  std::string outputPath;
  int stride = 0;
  std::vector<unsigned char> bytes;
  /// Empty when every tile file was read whole and fitted the picture.
  std::string error;
};

inline Assembled assembleJobFolder(const std::string& folder, const char* suffix = ".tile") {
  Assembled a;
  QFile result(QString::fromStdString(folder + "res.conv"));
  if (!result.open(QIODevice::ReadOnly)) {
    a.error = "no res.conv";
    return a;
  }
  QDataStream in(&result);
  in.setVersion(QDataStream::Qt_4_8);
  qint32 w = 0, h = 0, format = 0, count = 0;
  QString output;
  in >> w >> h >> format >> output >> count;
  a.width = w;
  a.height = h;
  a.format = format;
  a.tileCount = count;
  a.outputPath = output.toStdString();
  const bool ids = std::string(suffix) == ".tile.id";
  const int b = ids || format == 5 ? 4 : 3;
  a.stride = 4 * ((b * w + 3) / 4);
  a.bytes.assign(std::size_t(a.stride) * std::size_t(h), 0);
  for (int i = 0; i < count && a.error.empty(); ++i) {
    QFile tile(QString::fromStdString(folder + std::to_string(i) + suffix));
    if (!tile.open(QIODevice::ReadOnly)) {
      a.error = "missing tile " + std::to_string(i);
      break;
    }
    const QByteArray data = tile.readAll();
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    std::size_t at = 0, size = std::size_t(data.size());
    auto read = [&](int bytes) {
      std::uint64_t v = 0;
      for (int k = 0; k < bytes; ++k) v |= std::uint64_t(p[at + std::size_t(k)]) << (8 * k);
      at += std::size_t(bytes);
      return v;
    };
    if (size < 4) {
      a.error = "short tile " + std::to_string(i);
      break;
    }
    const std::uint64_t r = read(4);
    if (r > std::uint64_t(a.stride)) a.error = "row too long in tile " + std::to_string(i);
    while (a.error.empty() && at < size) {
      if (size - at < 8 + r) {
        a.error = "short row in tile " + std::to_string(i);
        break;
      }
      const std::uint64_t offset = read(8);
      if (offset + r > a.bytes.size()) {
        a.error = "row outside the picture in tile " + std::to_string(i);
        break;
      }
      std::memcpy(a.bytes.data() + offset, p + at, r);
      at += r;
    }
  }
  return a;
}

// The supersampled picture every test draws: a byte per channel from the
// pixel's place (x from the left, y from the bottom edge, both may be
// negative in a border).
inline unsigned char pattern(int x, int y, int c) { return static_cast<unsigned char>((x + 4096) * 3 + (y + 4096) * 5 + c * 70); }

// The current job's padded tile, bottom row first (or top row first when
// flipped), rows bytesPerLine apart.
inline std::vector<unsigned char> paddedTile(const kal::kalScreenshotJob& job, int b, int bytesPerLine, bool topFirst) {
  std::vector<unsigned char> data(std::size_t(bytesPerLine) * std::size_t(job.height), 0);
  for (int j = 0; j < job.height; ++j) {
    unsigned char* row = data.data() + std::size_t(topFirst ? job.height - 1 - j : j) * bytesPerLine;
    for (int i = 0; i < job.width; ++i)
      for (int c = 0; c < b; ++c) row[i * b + c] = pattern(job.x + i, job.y + j, c);
  }
  return data;
}

// The picture the screenshot program must get: the pattern reduced by the
// S x S box mean, top row first, rows of the given stride.
inline std::vector<unsigned char> expectedPicture(int width, int height, int s, int b, int stride) {
  std::vector<unsigned char> out(std::size_t(stride) * std::size_t(height), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < b; ++c) {
        unsigned sum = 0;
        for (int j = 0; j < s; ++j)
          for (int i = 0; i < s; ++i) sum += pattern(x * s + i, y * s + j, c);
        out[std::size_t(height - 1 - y) * stride + std::size_t(x) * b + c] =
            static_cast<unsigned char>((sum + unsigned(s * s) / 2) / unsigned(s * s));
      }
  return out;
}

inline bool exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

} // namespace kaltest
