// Reads arbitrary bytes as a stored sketch: JSON text to Qt values, into a
// sketch model, written back and read again; and as the HTML of a text item
// painted off screen. Either must succeed or fail cleanly.

#include <Drawing/PrimitiveModel.h>
#include <Drawing/Text.h>

#include <JsonQtKit/Json2Qt.h>

#include <qzSystem/qzLog.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <cstdint>
#include <cstdlib>

// Fontconfig, which Qt's text layout loads, keeps caches it never frees:
// not ours to report under the leak checker.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The widget application lives for the whole run; the tests draw off screen.
QApplication& application() {
  static int argc = 1;
  static char name[] = "DrawingFuzzSketch";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qz::qzLog::editPtr()) qz::qzLog::createInstance(false);
    return new QApplication(argc, argv);
  }();
  return *instance;
}

// Rich text lays out in time that grows with its length: a bounded text
// keeps the run at hundreds of inputs a second.
constexpr std::size_t kMaxHtml = 2048;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  application();
  const char* text = reinterpret_cast<const char*>(data);

  QVariantMap stored;
  if (qz::json::Json2Qt::Convert(text, size, stored)) {
    kv::drawing::model::PrimitiveModel model;
    const bool loaded = model.fromQVariantMap(stored);
    Check(loaded || model.count() == 0);
    QVariantMap written;
    Check(model.toQVariantMap(written));
    kv::drawing::model::PrimitiveModel again;
    Check(again.fromQVariantMap(written));
    Check(again.count() <= model.count());
  }

  kv::drawing::view::Text item;
  item.setTextWidth(200);
  item.setHtml(QString::fromUtf8(text, static_cast<int>(std::min(size, kMaxHtml))));
  QImage image(160, 90, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.scale(1.5, 1.5);
  QStyleOptionGraphicsItem option;
  option.exposedRect = item.boundingRect();
  item.paint(&painter, &option, nullptr);
  return 0;
}
