#pragma once

#include <QFont>
#include <QLabel>
#include <QString>

#include <memory>

class QTextLayout;

namespace kv::client {

/// The label of a metadata row: a QLabel that keeps the shaped layout of its
/// plain text from one paint to the next. The list repaints every row it
/// shows at each scroll step, and a QLabel shapes its text anew at each
/// paint (most of a step's time, measured); this one shapes a text once per
/// text and font and draws it where the label's own style would. Rich text,
/// selectable text (the row makes its labels selectable under the mouse),
/// a disabled label, a frame, indentation, word wrap, other alignments than
/// left, right-to-left texts and texts with line breaks, tabs or length
/// variants are painted by QLabel itself. It has no meta-object of its own, so that style sheets
/// and tests see a QLabel. GUI thread only.
class RowTextLabel : public QLabel {
public:
  explicit RowTextLabel(QWidget* parent = nullptr);
  ~RowTextLabel() override;
  RowTextLabel(const RowTextLabel&) = delete;
  RowTextLabel& operator=(const RowTextLabel&) = delete;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  /// Whether this paint takes the cached layout.
  bool drawsPlainText() const;

  std::unique_ptr<QTextLayout> mLayout; ///< of mLaidText in mLaidFont
  QString mLaidText;
  QFont mLaidFont;
};

} // namespace kv::client
