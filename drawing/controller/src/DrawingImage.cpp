/*
 * Shows a picture primitive as a pixmap centred on the item's position, with four corner handles
 * that scale it evenly. The encoded bytes come from the controller's external resources and are
 * decoded within fixed size limits. Model changes are copied to the view, while dragging the
 * picture or a handle alters the view and commits the new centre or scale at the end. Handles are
 * worked out from the view's bounds, scale and position, so they need placing again after a change
 * to one of these.
 */
#include <Drawing/DrawingImage.h>

#include "ItemSupport.h"

#include <Drawing/CornerGrabber.h>
#include <Drawing/DrawingController.h>
#include <Drawing/ExternalResourcesInterface.h>
#include <Drawing/Image.h>
#include <Drawing/PrimitiveImage.h>

#include <qzGlView/qzQtUtils.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <QImage>
#include <QPixmap>

#include <cmath>
#include <cstdint>
#include <vector>

namespace kv::drawing::controller {

struct DrawingImage::Private {
  view::Image* view = nullptr;
  std::vector<view::CornerGrabber*> handles;
  itemsupport::OwnedGraphics owned;
  bool moved = false;
  bool resized = false;
};

namespace {
// Null for a missing primitive or one of another class; the callers then leave the view as it is.
model::PrimitiveImage* imageOf(DrawingItem* item) { return qobject_cast<model::PrimitiveImage*>(item->primitive()); }

// The largest sketch picture decoded: the bounds of the pictures the
// system takes from outside data (256 MB as 32-bit pixels).
constexpr int kMaxPictureSide = qz::qzQtUtils::kMaxBase64ImageSide;
constexpr std::int64_t kMaxPicturePixels = qz::qzQtUtils::kMaxBase64ImagePixels;
} // namespace

DrawingImage::DrawingImage(model::PrimitiveInterface* primitive, DrawingController* controller)
    : DrawingItem(primitive, controller), d(std::make_unique<Private>()) {
  d->view = new view::Image();
  d->owned.add(d->view);
  // The corner count is fixed, so the handles are made once here. Just the start and end of a
  // resize are connected; onResized is attached while a drag lasts.
  for (int corner = 0; corner < 4; ++corner) {
    view::CornerGrabber* handle = itemsupport::newHandle(corner);
    connect(handle, &view::CornerGrabber::resizeStart, this, &DrawingImage::onResizeStart);
    connect(handle, &view::CornerGrabber::resizeEnd, this, &DrawingImage::onResizeEnd);
    d->handles.push_back(handle);
    d->owned.add(handle);
  }
  tag(d->view);
  connect(d->view, &view::Image::moveStart, this, &DrawingImage::onMoveStart);
  connect(d->view, &view::Image::moveEnd, this, &DrawingImage::onMoveEnd);
  // Loads the present model state, as the connections below bring later changes only. Each step
  // places the handles from what is set so far, and the last one does so with pixmap, centre and
  // scale all in place.
  onZChanged();
  onPixmapChanged();
  onCenterChanged();
  onScaleChanged();
  itemsupport::setTargetEditable(d->view, false);
  if (model::PrimitiveImage* image = imageOf(this)) {
    connect(image, &model::PrimitiveInterface::zChanged, this, &DrawingImage::onZChanged);
    connect(image, &model::PrimitiveImage::resourceIdChanged, this, &DrawingImage::onPixmapChanged);
    connect(image, &model::PrimitiveImage::centerChanged, this, &DrawingImage::onCenterChanged);
    connect(image, &model::PrimitiveImage::scaleChanged, this, &DrawingImage::onScaleChanged);
  }
}

DrawingImage::~DrawingImage() = default;

QGraphicsItem* DrawingImage::graphicsItem() const { return d->view; }

void DrawingImage::setParentItem(QGraphicsItem* parent) { d->owned.setParentItem(parent); }

void DrawingImage::handleEditableChange(bool editable) { itemsupport::setTargetEditable(d->view, editable); }

void DrawingImage::handleActiveChange(bool active) {
  d->view->setActive(active);
  updateHandles();
}

void DrawingImage::onZChanged() {
  if (model::PrimitiveImage* image = imageOf(this)) d->view->setZValue(image->z());
}

void DrawingImage::onPixmapChanged() {
  model::PrimitiveImage* image = imageOf(this);
  ExternalResourcesInterface* resources = controller() ? controller()->editExternalResources() : nullptr;
  // With no controller, no resource id or no stored bytes, the method returns early and the pixmap
  // shown before stays.
  if (!image || !resources || image->resourceId().isEmpty()) return;
  QByteArray bytes;
  if (!resources->getResource(image->resourceId(), bytes)) return;
  // The size comes from the picture's header, read first: a stored PNG of a
  // megabyte can declare 16000 x 16000 pixels, a gigabyte to decode.
  QSize declared;
  const QSize box(kMaxPictureSide, kMaxPictureSide);
  const QImage picture = qz::qzQtUtils::ReadBoundedImage(bytes, "png", box, kMaxPicturePixels, &declared);
  // Separates a picture refused for its size from bytes that cannot be decoded: the first is
  // logged with its declared size, the second passes without a message.
  if (declared.isValid() && !qz::qzQtUtils::IsImageSizeWithin(declared, box, kMaxPicturePixels))
    qz::qzLogObject(qz::WARNING, nullptr, qz::qzLog::editPtr())
        << "Sketch picture not loaded: resource " << image->resourceId().toStdString() << " holds a "
        << declared.width() << "x" << declared.height() << " picture, more than " << kMaxPicturePixels
        << " pixels or " << kMaxPictureSide << " on a side";
  // An empty picture gives a null pixmap of width and height 0, which replaces the one shown
  // before.
  const QPixmap pixmap = QPixmap::fromImage(picture);
  // Puts the middle of the pixmap on the item's origin: a 200 x 100 picture gets the offset (-100,
  // -50). The view's position can then serve as the model's centre, and updateHandles relies on
  // scaling leaving that centre in place.
  d->view->setOffset(-pixmap.width() / 2.0, -pixmap.height() / 2.0);
  d->view->setPixmap(pixmap);
  updateHandles();
}

void DrawingImage::onCenterChanged() {
  model::PrimitiveImage* image = imageOf(this);
  if (!image) return;
  d->view->setPos(image->center());
  updateHandles();
}

void DrawingImage::onScaleChanged() {
  model::PrimitiveImage* image = imageOf(this);
  if (!image) return;
  d->view->setScale(image->scale());
  updateHandles();
}

void DrawingImage::onMoveStart() {
  d->moved = false;
  // onMoved listens during a drag only, and the unique connection prevents doubled calls if a
  // start arrives twice.
  connect(d->view, &view::Image::moved, this, &DrawingImage::onMoved, Qt::UniqueConnection);
  emit graphicsMoveStart();
}

void DrawingImage::onMoved() {
  d->moved = true;
  emit graphicsMoved();
}

void DrawingImage::onMoveEnd() {
  disconnect(d->view, &view::Image::moved, this, &DrawingImage::onMoved);
  // Without a moved signal since the start this was a click, and nothing is announced.
  if (!d->moved) return;
  d->moved = false;
  emit graphicsMoveEnd();
}

// onMoved does not place the handles itself, so this runs without testing d->moved, unlike in the
// line and free form items.
void DrawingImage::onGraphicsMoved() { updateHandles(); }

void DrawingImage::onGraphicsMoveEnd() { commit("center", d->view->pos()); }

void DrawingImage::onResizeStart() {
  d->resized = false;
  itemsupport::followResizes(d->handles, this, &DrawingImage::onResized, true);
  // Trades picture quality for quicker repaints while the scale keeps changing; onResizeEnd goes
  // back to smooth scaling.
  d->view->setTransformationMode(Qt::FastTransformation);
}

void DrawingImage::onResized() {
  d->resized = true;
  auto* handle = qobject_cast<view::CornerGrabber*>(sender());
  if (!handle) return;
  const QPixmap pixmap = d->view->pixmap();
  // Works in logical units, as the bounds do: 400 pixels at a device pixel ratio of 2 are 200
  // wide, so the half width is 100.
  const qreal halfWidth = pixmap.width() / pixmap.devicePixelRatioF() / 2;
  // A picture without pixels has no width to scale by.
  if (halfWidth <= 0) return;
  // Only the horizontal distance from the centre counts, which keeps the proportions. With the
  // centre at x 300, the handle at x 450 and a half width of 100, the scale is 1.5. The absolute
  // value makes left and right corners act alike, and updateHandles then puts the dragged handle
  // back on the true corner.
  d->view->setScale(std::abs(d->view->pos().x() - handle->pos().x()) / halfWidth);
  updateHandles();
}

void DrawingImage::onResizeEnd() {
  itemsupport::followResizes(d->handles, this, &DrawingImage::onResized, false);
  if (d->resized) {
    d->resized = false;
    commit("scale", d->view->scale());
  }
  // Stands outside the test above so that a handle pressed but not dragged also leaves the fast
  // mode.
  d->view->setTransformationMode(Qt::SmoothTransformation);
}

void DrawingImage::updateHandles() {
  const QRectF bounds = d->view->boundingRect();
  // The bounding rectangle is in the item's own unscaled units, so the scale is applied here: 200
  // x 100 at 1.5 becomes 300 x 150, and around the centre (300, 200) the rectangle starts at (150,
  // 125).
  const QSizeF size(bounds.width() * d->view->scale(), bounds.height() * d->view->scale());
  const QPointF center = d->view->pos();
  itemsupport::placeCorners(
      d->handles, QRectF(center - QPointF(size.width() / 2, size.height() / 2), size), isActive());
}

} // namespace kv::drawing::controller
