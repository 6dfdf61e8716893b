#pragma once

#include <qzGlView/qzGlViewExport.h>

#include <QLayout>
#include <QList>

namespace qz {

/// Holds one central widget and keeps it at a width-to-height ratio,
/// centred in the layout's rectangle less the margins; a ratio of 0 or less
/// lets it fill that space. Further items are kept (and deleted with the
/// layout) but never placed; adding one warns. Positions are relative to
/// the host widget: install it as a widget's top-level layout. Owns its
/// items. GUI thread only.
class QZGLVIEW_EXPORT qzAspectRatioLayout : public QLayout {
  Q_OBJECT
  Q_PROPERTY(float aspectRatio READ getCentralWidgetAspectRatio WRITE setCentralWidgetAspectRatio)
public:
  explicit qzAspectRatioLayout(float aspectRatio = 0.0f, int margin = -1, QWidget* parent = nullptr);
  ~qzAspectRatioLayout() override;

  /// Places the central widget anew at once.
  void setCentralWidgetAspectRatio(float ratio);
  float getCentralWidgetAspectRatio() const { return mAspectRatio; }

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  void setGeometry(const QRect& rect) override;

private:
  QSize getMaxCentralWidgetSize() const;

  QList<QLayoutItem*> mItems;
  float mAspectRatio;
};

} // namespace qz
