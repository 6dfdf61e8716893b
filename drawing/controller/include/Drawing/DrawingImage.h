#pragma once

#include <Drawing/DrawingItem.h>

#include <memory>

namespace kv::drawing::controller {

/// The controller item of a `PrimitiveImage`: the view picture, read from
/// the controller's resources by the primitive's resource id, and four
/// corner handles that scale it uniformly about its centre. A drag commits
/// "center", a handle drag "scale". GUI thread only.
class DRAWING_EXPORT DrawingImage : public DrawingItem {
  Q_OBJECT

public:
  DrawingImage(model::PrimitiveInterface* primitive, DrawingController* controller);
  ~DrawingImage() override;

  QGraphicsItem* graphicsItem() const override;
  void setParentItem(QGraphicsItem* parent) override;
  void handleEditableChange(bool editable) override;
  void handleActiveChange(bool active) override;

public slots:
  void onZChanged();
  void onPixmapChanged();
  void onCenterChanged();
  void onScaleChanged();
  void onResizeStart();
  void onResized();
  void onResizeEnd();
  void onMoveStart();
  void onMoved();
  void onMoveEnd();
  void onGraphicsMoved() override;
  void onGraphicsMoveEnd() override;

private:
  void updateHandles();

  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace kv::drawing::controller
