// Pastes arbitrary bytes as the sketch clipboard format into a sketch that a
// controller shows on a scene: the primitives that parse are added and get
// their items, the rest is refused, and nothing else happens.

#include <Drawing/CopyAction.h>
#include <Drawing/DrawingController.h>
#include <Drawing/PasteAction.h>
#include <Drawing/PrimitiveModel.h>

#include "FuzzApplication.h"

#include <QGraphicsScene>
#include <QMimeData>

#include <cstdint>

namespace {

using drawingfuzz::application;
using drawingfuzz::Check;

// Rich texts lay out in time that grows with their length.
constexpr std::size_t kMaxPayload = 8192;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  application();
  if (size > kMaxPayload) return 0;
  QMimeData clipboard;
  clipboard.setData(QString::fromLatin1(kv::drawing::controller::CopyAction::kMimeType),
                    QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)));
  const QList<QVariantMap> definitions = kv::drawing::controller::PasteAction::definitionsFrom(clipboard, nullptr);

  QGraphicsScene scene;
  kv::drawing::model::PrimitiveModel sketch;
  kv::drawing::controller::DrawingController controller(&scene, nullptr);
  controller.setModel(&sketch, nullptr);
  controller.setEditable(true);
  for (const QVariantMap& definition : definitions) sketch.addPrimitive(definition);
  Check(sketch.count() <= definitions.size());
  controller.setVisible(true, true);
  controller.updateSize(QSize(640, 480));
  sketch.clear();
  return 0;
}
