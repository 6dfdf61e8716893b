#pragma once

#include <Drawing/DrawingItem.h>

#include <memory>

namespace kv::drawing::controller {

/// The controller item of a `PrimitiveFreeForm`: the view polygon and one
/// handle per vertex. A drag commits "pos", a handle drag "polygon". The
/// handle list only grows; handles beyond the current vertex count stay
/// hidden. GUI thread only.
class DRAWING_EXPORT DrawingFreeForm : public DrawingItem {
  Q_OBJECT

public:
  DrawingFreeForm(model::PrimitiveInterface* primitive, DrawingController* controller);
  ~DrawingFreeForm() override;

  QGraphicsItem* graphicsItem() const override;
  void setParentItem(QGraphicsItem* parent) override;
  void handleEditableChange(bool editable) override;
  void handleActiveChange(bool active) override;

public slots:
  void onZChanged();
  void onPosChanged();
  void onPolygonChanged();
  void onFillColorChanged();
  void onBorderColorChanged();
  void onBorderSizeChanged();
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
