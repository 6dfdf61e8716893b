#pragma once

#include <Drawing/DrawingExport.h>

#include <QGraphicsTextItem>

#include <memory>

namespace kv::drawing::view {

/// The graphics item of a sketch text. Its document loads no outside
/// resource (a sketch's pictures are image primitives), so stored HTML
/// cannot make it read files. It paints through an off-screen image at the
/// device's resolution, of the part of the item that the device shows.
/// Created without parent or scene; the controller item that parents it
/// owns it. Focus in emits `editStart()`, then `edited()` on every change
/// of the text, and focus out `editEnd()`. GUI thread only.
class DRAWING_EXPORT Text : public QGraphicsTextItem {
  Q_OBJECT

public:
  Text();
  ~Text() override;

  /// A text whose elements nest deeper than kMaxNesting, or its tables
  /// deeper than kMaxTableNesting, shows as plain text (its tags removed).
  /// Qt styles each element over all its ancestors (100,000 nested spans
  /// take minutes), lays out nested tables on the stack (a few thousand
  /// overflow it) and lays out each table level twice (16 levels take a
  /// second, each more doubles it).
  static constexpr int kMaxNesting = 256;
  static constexpr int kMaxTableNesting = 8;
  /// Style sheet rules cost each element once per rule and ancestor (1,000
  /// rules over 250 nested spans take 14 s): a text whose rules times the
  /// sum of its elements' depths exceeds this shows as plain text too.
  /// Qt's own HTML carries two rules.
  static constexpr long long kMaxStyleWork = 1000000;

  /// The standard content setter (this class's is called through a `Text`),
  /// with the limits above.
  void setHtml(const QString& html);

  /// True: the user edits the text in place (the item takes focus and the
  /// cursor goes to the end); false: no interaction, no selection.
  void setEditing(bool editing);
  /// Plain texts are selected and moved as items; rich texts are not.
  void setRichText(bool isRichText);

  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
  void editStart();
  void edited();
  void editEnd();

protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace kv::drawing::view
