#pragma once

#include <Drawing/DrawingItem.h>

#include <memory>

namespace kv::drawing::controller {

/// The controller item of a `PrimitiveLine`: the view line and two handles,
/// corner 0 on the end point and corner 1 on the start point. A drag or a
/// handle drag commits "line" once it ends. GUI thread only.
class DRAWING_EXPORT DrawingLine : public DrawingItem {
  Q_OBJECT

public:
  DrawingLine(model::PrimitiveInterface* primitive, DrawingController* controller);
  ~DrawingLine() override;

  QGraphicsItem* graphicsItem() const override;
  void setParentItem(QGraphicsItem* parent) override;
  void handleEditableChange(bool editable) override;
  void handleActiveChange(bool active) override;

public slots:
  void onZChanged();
  void onLineChanged();
  void onBorderColorChanged();
  void onBorderSizeChanged();
  void onArrowHeadStartChanged();
  void onArrowHeadEndChanged();
  void onArrowHeadStartSizeChanged();
  void onArrowHeadEndSizeChanged();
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
