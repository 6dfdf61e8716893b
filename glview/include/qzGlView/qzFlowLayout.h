#pragma once

#include <qzGlView/qzGlViewExport.h>

#include <QLayout>
#include <QList>
#include <QStyle>

namespace qz {

/// Lays widgets out left to right at their size hints in rows that wrap at
/// the available width; the height follows from the width. Hidden widgets
/// take no room. Spacing comes from the parent (its style's layout spacing,
/// or the parent layout's). Holds widget items only: every item's widget is
/// read. Owns its items. GUI thread only.
class QZGLVIEW_EXPORT qzFlowLayout : public QLayout {
public:
  explicit qzFlowLayout(int margin = -1, QWidget* parent = nullptr);
  ~qzFlowLayout() override;

  void addItem(QLayoutItem* item) override;
  /// Position -1 or past the end appends.
  void insertWidget(QWidget* widget, int position);
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  void setGeometry(const QRect& rect) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  int horizontalSpacing() const;
  int verticalSpacing() const;

private:
  int smartSpacing(QStyle::PixelMetric metric) const;
  int doLayout(const QRect& rect, bool testOnly) const;

  QList<QLayoutItem*> mItems;
  int mHorizontalSpacing = -1;
  int mVerticalSpacing = -1;
  int mInsertPosition = -1;
};

} // namespace qz
