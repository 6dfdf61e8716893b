#pragma once

#include <Drawing/DrawingItem.h>

#include <memory>

namespace kv::drawing::view {
class Shape;
}

namespace kv::drawing::controller {

/// The controller item of a rectangle or an ellipse: the view shape and four
/// corner handles. A drag or resize commits the primitive's "rect" once it
/// ends. Handles dragged past the opposite side swap roles. GUI thread only.
class DRAWING_EXPORT DrawingShape : public DrawingItem {
  Q_OBJECT

public:
  ~DrawingShape() override;

  QGraphicsItem* graphicsItem() const override;
  void setParentItem(QGraphicsItem* parent) override;
  void handleEditableChange(bool editable) override;
  void handleActiveChange(bool active) override;
  void onGraphicsMoved() override;
  void onGraphicsMoveEnd() override;

public slots:
  void onZChanged();
  void onRectChanged();
  void onBorderColorChanged();
  void onBorderSizeChanged();
  void onFillColorChanged();
  void onResizeStart();
  void onResized();
  void onResizeEnd();
  void onMoveStart();
  void onMoved();
  void onMoveEnd();

protected:
  /// Takes `view`, the subclass's shape.
  DrawingShape(model::PrimitiveInterface* primitive, DrawingController* controller, view::Shape* view);

private:
  void updateHandles();
  QRectF viewRect() const;

  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace kv::drawing::controller
