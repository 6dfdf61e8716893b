#include <qzGlView/qzQtUtils.h>
#include <qzSceneGraph/qzImage.h>

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QGuiApplication>
#include <QPixmap>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cstdlib>

// The two readers of outside text: Base64 images (as given, and as the
// Base64 of the raw bytes, so the image decoders see the input itself) and
// colour texts (and time stamps). A decoded picture must respect the size
// limit and convert to a scene image and back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static QGuiApplication* application = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "qzGlViewFuzzQtUtils";
    static char* argv[] = {name, nullptr};
    return new QGuiApplication(argc, argv);
  }();
  (void)application;

  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
  const QString text = QString::fromUtf8(bytes);
  for (const QString& base64 : {text, QString::fromLatin1(bytes.toBase64())}) {
    for (const char* format : {static_cast<const char*>(nullptr), "png"}) {
      const QPixmap pixmap = qz::qzQtUtils::ConvertBase64ToPixmap(base64, format);
      if (pixmap.isNull()) continue;
      if (pixmap.width() > qz::qzQtUtils::kMaxBase64ImageSide ||
          std::int64_t(pixmap.width()) * pixmap.height() > qz::qzQtUtils::kMaxBase64ImagePixels) {
        std::abort();
      }
      // A decoded picture travels on as a scene image and back, and as PNG
      // text, keeping its size (small ones: encoding is what costs here).
      if (std::int64_t(pixmap.width()) * pixmap.height() > 256 * 256) continue;
      const QImage image = pixmap.toImage();
      const QImage back = qz::qzQtUtils::qzImageToQImage(qz::qzQtUtils::QImageToqzImage(image));
      if (back.size() != image.size()) std::abort();
      if (qz::qzQtUtils::ConvertBase64ToPixmap(qz::qzQtUtils::ConvertPixmapToBase64(pixmap, "png"), "png").size() !=
          pixmap.size()) {
        std::abort();
      }
    }
  }
  const QColor colour = qz::qzQtUtils::GetColorFromHex(text);
  // What the writer makes of a colour reads back unchanged.
  if (colour.isValid() &&
      qz::qzQtUtils::GetColorFromHex(qz::qzQtUtils::GetHexColorName(colour)).rgba() != colour.rgba()) {
    std::abort();
  }
  if (colour.isValid()) {
    const QColor again = qz::qzQtUtils::qzColorRGBAToQColor(qz::qzQtUtils::QColorToQzColorRGBA(colour));
    if (!again.isValid()) std::abort();
  }
  // The first bytes as a time stamp, against a fixed "now".
  std::uint64_t seconds = 0;
  std::memcpy(&seconds, data, std::min<std::size_t>(size, sizeof seconds));
  static const QDateTime now(QDate(2026, 3, 14), QTime(9, 30));
  (void)qz::qzQtUtils::HumanizeDateTime(seconds, (seconds & 1) != 0, now);
  (void)qz::qzQtUtils::HumanizeDateTime(seconds % 4102444800u, (seconds & 1) != 0, now);
  return 0;
}
