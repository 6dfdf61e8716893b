// Reads arbitrary bytes as a stored sketch: JSON text to Qt values, into a
// sketch model, written back and read again; and as the HTML of a text item
// painted off screen. Either must succeed or fail cleanly.

#include <Drawing/PrimitiveModel.h>
#include <Drawing/Text.h>

#include <JsonQtKit/Json2Qt.h>

#include "FuzzApplication.h"

#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <cstdint>
#include <cstdlib>

namespace {

using drawingfuzz::application;
using drawingfuzz::Check;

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
