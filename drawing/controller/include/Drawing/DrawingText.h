#pragma once

#include <Drawing/DrawingItem.h>

#include <memory>

namespace kv::drawing::controller {

/// The controller item of a `PrimitiveText`: the text, a background showing
/// the primitive's border and fill, and a frame 12 units around the text
/// that the user drags to move the text or, by its four handles, to change
/// its position and wrapping width. Drags are previewed with the frame
/// alone; the text follows when the committed "pos" and "width" come back
/// from the model. A plain text is edited in place and commits "html" once
/// it loses focus; a rich text is never edited. GUI thread only.
class DRAWING_EXPORT DrawingText : public DrawingItem {
  Q_OBJECT

public:
  /// The frame's distance from the text on every side.
  static constexpr qreal kMargin = 12.0;

  DrawingText(model::PrimitiveInterface* primitive, DrawingController* controller);
  ~DrawingText() override;

  /// The text item, not the frame.
  QGraphicsItem* graphicsItem() const override;
  void setParentItem(QGraphicsItem* parent) override;
  void handleEditableChange(bool editable) override;
  void handleActiveChange(bool active) override;
  void setIsMultiSelection(bool multiSelection) override;

public slots:
  void onZChanged();
  void onPosChanged();
  void onWidthChanged();
  void onFontChanged();
  void onColorChanged();
  void onHtmlChanged();
  void onBorderColorChanged();
  void onBorderSizeChanged();
  void onFillColorChanged();
  void onIsRichTextChanged();
  void onResizeStart();
  void onResized();
  void onResizeEnd();
  void onMoveStart();
  void onMoved();
  void onMoveEnd();
  void onGraphicsMoved() override;
  void onGraphicsMoveEnd() override;
  /// Gives the frame the look of the current state.
  void updateVisual();
  void onEditStart();
  void onEdited();
  void onEditEnd();

private:
  void updateFrame(bool fromText);
  void loadContent();

  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace kv::drawing::controller
