#include <Screenshot/ScreenshotJobFile.h>

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

#include <cstdint>

namespace {

// Qt's variant reader builds whatever type a stream names, and some of its
// picture and icon readers crash on made-up bytes; it also recurses once per
// nesting level. So a job stream is walked first and handed to Qt only when
// it holds plain values of the types a job carries, nested a few levels.
class JobStreamCheck {
public:
  explicit JobStreamCheck(const QByteArray& bytes)
      : mData(reinterpret_cast<const unsigned char*>(bytes.constData())), mSize(std::size_t(bytes.size())) {}

  bool isPlainMap() { return stringKeyedPairs(0); }

private:
  static constexpr int kMaxDepth = 64;

  bool skip(std::size_t count) {
    if (count > mSize - mAt) return false;
    mAt += count;
    return true;
  }
  bool word(std::uint32_t& value) {
    if (mSize - mAt < 4) return false;
    value = std::uint32_t(mData[mAt]) << 24 | std::uint32_t(mData[mAt + 1]) << 16 |
            std::uint32_t(mData[mAt + 2]) << 8 | std::uint32_t(mData[mAt + 3]);
    mAt += 4;
    return true;
  }
  // A string or byte array: a length (all ones: null), then that many bytes.
  bool counted(bool utf16) {
    std::uint32_t length = 0;
    if (!word(length)) return false;
    if (length == 0xFFFFFFFFu) return true;
    return (!utf16 || length % 2 == 0) && skip(length);
  }
  bool stringKeyedPairs(int depth) {
    std::uint32_t count = 0;
    if (!word(count)) return false;
    for (std::uint32_t i = 0; i < count; ++i)
      if (!counted(true) || !variant(depth + 1)) return false;
    return true;
  }
  // The type ids as version 12 writes them (Qt 4's numbering).
  bool variant(int depth) {
    if (depth > kMaxDepth) return false;
    std::uint32_t type = 0;
    if (!word(type) || !skip(1)) return false; // the null flag
    switch (type) {
    case 1: case 131: case 134: return skip(1);           // bool, char, unsigned char
    case 7: case 130: case 133: return skip(2);           // QChar, short, unsigned short
    case 2: case 3: return skip(4);                       // int, unsigned
    case 4: case 5: case 6: case 129: case 132: case 135: // 64-bit integers, double, long, float
      return skip(8);                                     // (floats are written as doubles)
    case 21: case 25: return skip(8);                     // QSize, QPoint
    case 19: case 22: case 23: case 26: return skip(16);  // QRect, QSizeF, QLine, QPointF
    case 20: case 24: return skip(32);                    // QRectF, QLineF
    case 67: return skip(11);                             // QColor
    case 10: return counted(true);
    case 12: return counted(false);
    case 11: {
      std::uint32_t count = 0;
      if (!word(count)) return false;
      for (std::uint32_t i = 0; i < count; ++i)
        if (!counted(true)) return false;
      return true;
    }
    case 9: {
      std::uint32_t count = 0;
      if (!word(count)) return false;
      for (std::uint32_t i = 0; i < count; ++i)
        if (!variant(depth + 1)) return false;
      return true;
    }
    case 8: case 28: return stringKeyedPairs(depth);      // map, hash
    default: return false;
    }
  }

  const unsigned char* mData;
  std::size_t mSize;
  std::size_t mAt = 0;
};

} // namespace

QVariantMap ScreenshotJobFile::readMap(QIODevice& device) {
  const QByteArray bytes = device.readAll();
  if (!JobStreamCheck(bytes).isPlainMap()) return {};
  QDataStream in(bytes);
  // The screenshot action writes version 12; at a later version its floats
  // read as an unknown variant type and the whole map is dropped.
  in.setVersion(QDataStream::Qt_4_8);
  QVariantMap map;
  in >> map;
  if (in.status() != QDataStream::Ok) map.clear();
  return map;
}

ScreenshotJobFile ScreenshotJobFile::fromMap(const QVariantMap& map) {
  ScreenshotJobFile job;
  job.targetWidth = map.value(QStringLiteral("targetwidth")).toUInt();
  job.targetHeight = map.value(QStringLiteral("targetheight")).toUInt();
  job.format = map.value(QStringLiteral("format")).toUInt();
  job.tileCount = map.value(QStringLiteral("tilecount")).toUInt();
  job.outFile = map.value(QStringLiteral("outfile")).toString();
  job.extractIds = map.value(QStringLiteral("extractIds")).toBool();
  job.fitWidth = map.value(QStringLiteral("fitwidth")).toBool();
  job.sketch = map.value(QStringLiteral("2dset")).toMap();
  job.resources = map.value(QStringLiteral("resources")).toMap();
  return job;
}
