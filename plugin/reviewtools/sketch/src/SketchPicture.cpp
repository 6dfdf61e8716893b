/*
 * Decodes an image from a device, encodes it again as PNG, makes a resource id from those bytes,
 * and inserts the picture at the centre of a drawing, scaled down to fit the view. Only a picture
 * that Read left in the Ready status can be inserted.
 */
#include <LumerisPlugin/SketchPicture.h>

#include <Drawing/DrawingController.h>
#include <Drawing/ExternalResourcesInterface.h>
#include <Drawing/ImageResourceId.h>
#include <Drawing/PrimitiveImage.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace kv::client {

namespace {

constexpr float kMaxMegapixels = 9.0f;
constexpr int kViewMargin = 64;

bool tooBig(const QSize& size) {
  // The product is taken in 64 bits so that large sides cannot overflow an int. 4096x2304 gives
  // exactly 9.0 and passes; 4097x2304 gives about 9.002 and does not.
  const float pixels = static_cast<float>(static_cast<qint64>(size.width()) * size.height());
  return pixels * std::ldexp(1.0f, -20) > kMaxMegapixels;
}

} // namespace

SketchPicture SketchPicture::Read(QIODevice* device) {
  SketchPicture picture;
  if (!device) return picture;
  QImageReader reader(device);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return picture;
  picture.mSize = size;
  // Refuses an oversized picture from its header, before the cost of decoding; mSize is already
  // set, so the refused size can be reported.
  if (tooBig(size)) {
    picture.mStatus = Status::TooBig;
    return picture;
  }
  QImage image;
  // A header may lie about the size: what was decoded counts.
  if (!reader.read(&image) || image.isNull() || tooBig(image.size())) return picture;
  picture.mSize = image.size();
  QBuffer buffer(&picture.mPng);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "png")) {
    picture.mPng.clear();
    return picture;
  }
  picture.mResourceId = kv::drawing::controller::ImageResourceId::fromBase64Png(picture.mPng.toBase64());
  picture.mStatus = Status::Ready;
  return picture;
}

qreal SketchPicture::scaleFor(const QSize& view, double rootScale) const {
  if (rootScale <= 0.0 || mSize.isEmpty()) return 1.0;
  // A 1024x768 view at rootScale 0.5 has room for 1920x1408, so a 3840x16 picture gets the scale
  // 0.5.
  const double availableWidth = std::round((view.width() - kViewMargin) / rootScale);
  const double availableHeight = std::round((view.height() - kViewMargin) / rootScale);
  if (mSize.width() <= availableWidth && mSize.height() <= availableHeight) return 1.0;
  // A view smaller than the margin makes the room negative; the outer max turns that into 0.
  return std::max(0.0, std::min(availableHeight / mSize.height(), availableWidth / mSize.width()));
}

bool SketchPicture::insertInto(kv::drawing::controller::DrawingController& controller,
                               kv::drawing::controller::ExternalResourcesInterface& resources,
                               const QSize& view) const {
  if (mStatus != Status::Ready || !resources.addResource(mResourceId, mPng)) return false;
  kv::drawing::model::PrimitiveImage primitive;
  primitive.setResourceId(mResourceId);
  primitive.setCenter(QPointF(0.0, 0.0));
  primitive.setScale(scaleFor(view, controller.getRootScale()));
  QVariantMap definition;
  return primitive.toQVariantMap(definition) && controller.createPrimitive(definition);
}

} // namespace kv::client
