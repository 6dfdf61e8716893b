/*
 * Converts between Qt types and the scene graph's image and colour types, and adds small helpers
 * for style classes, bounded image decoding, hex colours and readable dates. Image text takes one
 * path: ConvertBase64ToPixmap hands the decoded bytes to ReadBoundedImage, which checks the
 * announced size with IsImageSizeWithin before it reads a pixel. The two qzImage converters mirror
 * each other, and both flip the order of the rows. Failure comes back as a value, such as a null
 * image, an invalid colour or false, so callers have to test the result.
 */
#include <qzGlView/qzQtUtils.h>

#include <qzSceneGraph/qzImage.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QDateTime>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QObject>
#include <QPixmap>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qz {

namespace {
constexpr const char* kClassProperty = "class";

// A channel in [0, 1] times 255, truncated; -1 when it leaves [0, 255].
int toByte(float channel) {
  const float scaled = channel * 255.0f;
  // The test is negated so that NaN, which fails both comparisons, gives -1 as well. Values just
  // outside the range still pass because of the truncation: -0.002 scales to -0.51 and becomes 0,
  // and 1.002 scales to 255.51 and becomes 255.
  if (!(scaled > -1.0f && scaled < 256.0f)) return -1;
  return static_cast<int>(scaled);
}

bool isHexDigit(QChar c) {
  return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
         (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}
} // namespace

bool qzQtUtils::AddClass(QObject* object, const QString& name) {
  const QVariant current = object->property(kClassProperty);
  QStringList classes;
  // The property may hold one string or a list. A single string becomes the first entry, so it
  // survives when the list is written back; it is taken whole, without splitting at spaces.
  if (current.type() == QVariant::String) {
    classes << current.toString();
  } else if (current.type() == QVariant::StringList) {
    classes = current.toStringList();
  }
  if (classes.contains(name, Qt::CaseSensitive)) return false;
  classes << name;
  object->setProperty(kClassProperty, classes);
  return true;
}

bool qzQtUtils::RemoveClass(QObject* object, const QString& name) {
  const QVariant current = object->property(kClassProperty);
  // Works on the list form, which is what AddClass stores; a plain string or an unset property is
  // left alone and gives false.
  if (current.type() != QVariant::StringList) return false;
  QStringList classes = current.toStringList();
  const bool removed = classes.removeAll(name) > 0;
  object->setProperty(kClassProperty, classes);
  return removed;
}

// A QSize is valid when neither side is negative, so 0 x 0 passes. The width is widened before the
// multiplication because 50000 x 50000 is 2500000000, more than a 32-bit int can hold.
bool qzQtUtils::IsImageSizeWithin(const QSize& size, const QSize& maxSize, std::int64_t maxPixels) {
  return size.isValid() && size.width() <= maxSize.width() && size.height() <= maxSize.height() &&
         std::int64_t(size.width()) * size.height() <= maxPixels;
}

QImage qzQtUtils::ReadBoundedImage(const QByteArray& bytes, const char* format, const QSize& maxSize,
                                   std::int64_t maxPixels, QSize* declared) {
  // Reset first, so that an early return leaves an invalid size here. An image refused for its
  // size still reports that size to the caller.
  if (declared) *declared = QSize();
  QByteArray data = bytes;
  QBuffer buffer(&data);
  if (!buffer.open(QIODevice::ReadOnly)) return QImage();
  QImageReader reader(&buffer, format);
  // The announced size decides before anything is decoded; a format that
  // cannot tell its size is refused too.
  const QSize size = reader.size();
  if (declared) *declared = size;
  if (!IsImageSizeWithin(size, maxSize, maxPixels)) return QImage();
  // An icon file's directory announces one size and wraps pictures (whole
  // PNG files among them) that decode at their own: its size binds nothing.
  const QByteArray detected = reader.format().toLower();
  if (detected == "ico" || detected == "cur" || detected == "icns") return QImage();
  QImage image = reader.read();
  // The limits were checked against the announced size, so a picture that decodes at another size
  // is dropped: the check would not cover it.
  if (image.isNull() || image.size() != size) return QImage();
  return image;
}

QPixmap qzQtUtils::ConvertBase64ToPixmap(const QString& base64, const char* format) {
  const QImage image =
      ReadBoundedImage(QByteArray::fromBase64(base64.toUtf8()), format,
                       QSize(kMaxBase64ImageSide, kMaxBase64ImageSide), kMaxBase64ImagePixels);
  return image.isNull() ? QPixmap() : QPixmap::fromImage(image, Qt::AutoColor);
}

QString qzQtUtils::ConvertPixmapToBase64(const QPixmap& pixmap, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // A null pixmap writes nothing into the buffer, and the result is then an empty string.
  pixmap.toImage().save(&buffer, format, -1);
  return QString::fromLatin1(bytes.toBase64());
}

// Rounding absorbs noise from a stored floating-point number: 2.9999999 gives 3. A value that
// cannot be converted gives 0, as NaN does.
double qzQtUtils::StoredVersion(const QVariant& value) {
  const double number = std::round(value.toDouble());
  return std::isnan(number) ? 0.0 : number;
}

QColor qzQtUtils::GetColorFromHex(const QString& text) {
  QColor color;
  // Takes #AARRGGBB apart by hand: "#80FF0000" gives alpha 128 and leaves "#FF0000" for the name
  // parser. Other text, such as "#FF0000" or "red", goes to the parser whole, and text it cannot
  // read gives an invalid colour.
  const bool argb = text.size() == 9 && text.startsWith(QLatin1Char('#')) &&
                    std::all_of(text.begin() + 1, text.end(), isHexDigit);
  if (!argb) {
    color.setNamedColor(text);
    return color;
  }
  const int alpha = text.midRef(1, 2).toInt(nullptr, 16);
  QString rgb = text;
  rgb.remove(1, 2);
  color.setNamedColor(rgb);
  color.setAlpha(alpha);
  return color;
}

QString qzQtUtils::GetHexColorName(const QColor& color) {
  QString name = color.name();
  // Alpha goes right after the '#', padded to two digits, so GetColorFromHex can read the name
  // back: opaque red is "#ffff0000", and alpha 5 is written "05".
  name.insert(1, QStringLiteral("%1").arg(color.alpha(), 2, 16, QLatin1Char('0')));
  return name;
}

QString qzQtUtils::HumanizeDateTime(std::uint64_t secondsSinceEpoch, bool localTime) {
  return HumanizeDateTime(secondsSinceEpoch, localTime, QDateTime::currentDateTime());
}

QString qzQtUtils::HumanizeDateTime(std::uint64_t secondsSinceEpoch, bool localTime, const QDateTime& now) {
  // Seconds beyond what milliseconds can count stay at the largest instant.
  constexpr std::uint64_t kMaxSeconds = std::uint64_t(INT64_MAX) / 1000;
  // The clamp comes before the multiplication, which could otherwise overflow the signed 64-bit
  // result.
  const qint64 ms = qint64(std::min(secondsSinceEpoch, kMaxSeconds)) * 1000;
  QDateTime stamp = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
  if (!localTime) stamp = stamp.toUTC();
  const QDateTime local = now.toLocalTime();
  const QString time = stamp.toString(QStringLiteral("hh:mm"));
  if (stamp.date() == local.date()) return QCoreApplication::translate("", "Today, %1").arg(time);
  // Stepping the date by a day handles month and year ends: 31 December counts as yesterday on 1
  // January, although the year differs.
  if (stamp.date().addDays(1) == local.date()) return QCoreApplication::translate("", "Yesterday, %1").arg(time);
  // A date in the current year reads like "Mar 05, 14:07", and one in another year like "05 Mar
  // 2021, 14:07". The C locale keeps the month names English, while the "Today" and "Yesterday"
  // texts can be translated.
  const QString pattern =
      stamp.date().year() == local.date().year() ? QStringLiteral("MMM dd") : QStringLiteral("dd MMM yyyy");
  return QLocale::c().toString(stamp, pattern) + QStringLiteral(", %1").arg(time);
}

Wm4::ColorRGB qzQtUtils::ConvertToColorRGB(float grey) { return Wm4::ColorRGB(grey, grey, grey); }

Wm4::ColorRGB qzQtUtils::QColorToQzColorRGB(const QColor& color) {
  return Wm4::ColorRGB(float(color.redF()), float(color.greenF()), float(color.blueF()));
}

Wm4::ColorRGBA qzQtUtils::QColorToQzColorRGBA(const QColor& color) {
  return Wm4::ColorRGBA(float(color.redF()), float(color.greenF()), float(color.blueF()), float(color.alphaF()));
}

QColor qzQtUtils::qzColorRGBToQColor(const Wm4::ColorRGB& color) {
  return qzColorRGBAToQColor(Wm4::ColorRGBA(color.R(), color.G(), color.B(), 1.0f));
}

QColor qzQtUtils::qzColorRGBAToQColor(const Wm4::ColorRGBA& color) {
  const int r = toByte(color[0]), g = toByte(color[1]), b = toByte(color[2]), a = toByte(color[3]);
  // One channel out of range makes the whole colour invalid; nothing is clamped.
  if (r < 0 || g < 0 || b < 0 || a < 0) return QColor();
  return QColor(r, g, b, a);
}

qzPointer<qzImage> qzQtUtils::QImageToqzImage(const QImage& source) {
  QImage image = source;
  // Formats other than these two are turned into RGB888 and arrive without alpha. A null source
  // stays null through the conversion and is caught below.
  if (image.format() != QImage::Format_RGB888 && image.format() != QImage::Format_ARGB32) {
    image = image.convertToFormat(QImage::Format_RGB888);
  }
  if (image.isNull()) return nullptr;
  const int width = image.width();
  const int height = image.height();
  if (image.format() == QImage::Format_ARGB32) {
    qzPointer<qzImage> result = new qzImage(qzImage::IT_RGBA8888, width, height, nullptr, "");
    result->AllocateData();
    unsigned char* out = result->GetData();
    for (int i = 0; i < height; ++i) {
      const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(height - 1 - i));
      for (int x = 0; x < width; ++x, out += 4) {
        out[0] = static_cast<unsigned char>(qRed(row[x]));
        out[1] = static_cast<unsigned char>(qGreen(row[x]));
        out[2] = static_cast<unsigned char>(qBlue(row[x]));
        out[3] = static_cast<unsigned char>(qAlpha(row[x]));
      }
    }
    return result;
  }
  if (image.format() == QImage::Format_RGB888) {
    qzPointer<qzImage> result = new qzImage(qzImage::IT_RGB888, width, height, nullptr, "");
    result->AllocateData();
    const std::size_t rowBytes = std::size_t(width) * 3;
    for (int i = 0; i < height; ++i) {
      // Copied row by row because QImage pads each scan line to a multiple of 4 bytes, while the
      // target is packed: at width 5 a row has 15 bytes of pixels but takes 16 in the QImage.
      std::memcpy(result->GetData() + std::size_t(i) * rowBytes, image.constScanLine(height - 1 - i), rowBytes);
    }
    return result;
  }
  return nullptr;
}

QImage qzQtUtils::qzImageToQImage(qzPointer<qzImage> image) {
  if (!image || !image->GetData() || image->GetDimension() < 2) return QImage();
  const int width = image->GetBound(0);
  const int height = image->GetBound(1);
  const bool rgba = image->GetFormat() == qzImage::IT_RGBA8888;
  if ((!rgba && image->GetFormat() != qzImage::IT_RGB888) || width <= 0 || height <= 0) return QImage();
  const std::size_t rowBytes = std::size_t(width) * (rgba ? 4 : 3);
  // The loops below trust width and height, so the buffer must hold at least that many bytes. An
  // RGB image of 5 x 3 needs 45.
  if (image->GetByteSize() < rowBytes * std::size_t(height)) return QImage();

  QImage result(width, height, rgba ? QImage::Format_ARGB32 : QImage::Format_RGB888);
  if (result.isNull()) return result;
  for (int i = 0; i < height; ++i) {
    const unsigned char* in = image->GetData() + std::size_t(i) * rowBytes;
    // The same flip as in QImageToqzImage, so converting there and back restores the row order.
    uchar* row = result.scanLine(height - 1 - i);
    if (!rgba) {
      std::memcpy(row, in, rowBytes);
      continue;
    }
    auto* pixels = reinterpret_cast<QRgb*>(row);
    for (int x = 0; x < width; ++x, in += 4) pixels[x] = qRgba(in[0], in[1], in[2], in[3]);
  }
  return result;
}

} // namespace qz

std::basic_stringstream<char>& operator<<(std::basic_stringstream<char>& stream, const QString& text) {
  const QByteArray bytes = text.toUtf8();
  // An unformatted write with an explicit length: embedded zero characters are kept, and the
  // stream's width and fill do not apply.
  stream.write(bytes.constData(), bytes.size());
  return stream;
}
