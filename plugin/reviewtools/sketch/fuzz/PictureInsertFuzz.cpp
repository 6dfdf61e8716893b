// Reads arbitrary bytes as a picture chosen for a sketch and inserts it into
// a sketch that a controller edits: either the picture is refused or
// unreadable and nothing changes, or exactly one picture primitive and its
// PNG resource in the task are added.

#include <LumerisPlugin/SketchPicture.h>

#include <Drawing/CreateAction.h>
#include <Drawing/DrawingController.h>
#include <Drawing/PrimitiveModel.h>
#include <KalKernel/kalActionManager.h>
#include <TaskCore/Container.h>

#include "FuzzApplication.h"

#include <QBuffer>
#include <QGraphicsScene>

#include <cstdint>

namespace {

using drawingfuzz::application;
using drawingfuzz::Check;

// Larger inputs only decode for longer.
constexpr std::size_t kMaxPayload = 1 << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  application();
  if (size > kMaxPayload) return 0;
  QBuffer device;
  device.setData(reinterpret_cast<const char*>(data), static_cast<int>(size));
  device.open(QIODevice::ReadOnly);
  const kv::client::SketchPicture picture = kv::client::SketchPicture::Read(&device);

  kal::kalActionManager actions(nullptr);
  kv::drawing::controller::CreateAction create(&actions);
  actions.addAction(&create);
  QGraphicsScene scene;
  kv::drawing::model::PrimitiveModel sketch;
  // The task whose resources the picture joins.
  kv::asset::Container resources;
  kv::drawing::controller::DrawingController controller(&scene, &actions);
  controller.setModel(&sketch, &resources);
  controller.setEditable(true);
  controller.updateSize(QSize(800, 600));
  const bool inserted = picture.insertInto(controller, resources, QSize(800, 600));
  Check(inserted == (picture.status() == kv::client::SketchPicture::Status::Ready));
  Check(sketch.count() == (inserted ? 1 : 0));
  QByteArray stored;
  Check(resources.getResource(picture.resourceId(), stored) == inserted);
  Check(!inserted || stored == picture.png());
  controller.setModel(nullptr, nullptr);
  actions.removeAction(&create);
  return 0;
}
