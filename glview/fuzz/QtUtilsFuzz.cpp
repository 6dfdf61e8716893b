#include <qzGlView/qzQtUtils.h>

#include <QByteArray>
#include <QColor>
#include <QGuiApplication>
#include <QPixmap>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The two readers of outside text: Base64 images (as given, and as the
// Base64 of the raw bytes, so the image decoders see the input itself) and
// colour texts. A decoded picture must respect the size limit.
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
      if (!pixmap.isNull() && (pixmap.width() > qz::qzQtUtils::kMaxBase64ImageSide ||
                               std::int64_t(pixmap.width()) * pixmap.height() > qz::qzQtUtils::kMaxBase64ImagePixels)) {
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
  return 0;
}
