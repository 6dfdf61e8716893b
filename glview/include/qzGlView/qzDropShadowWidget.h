#pragma once

#include <qzGlView/qzGlViewExport.h>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QWidget>

namespace qz {

/// A container that paints a soft shadow around the rectangle of its
/// visible children, from a corner and an edge image blurred once (again
/// only after the radius, colour or offset changed), so that a paint costs
/// four image draws and four texture fills whatever the panel's size.
/// Callers leave room for the shadow with the layout's margins. The setters
/// do not repaint: the new shadow shows at the next paint. GUI thread only.
class QZGLVIEW_EXPORT qzDropShadowWidget : public QWidget {
  Q_OBJECT
public:
  explicit qzDropShadowWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~qzDropShadowWidget() override;

  int blurRadius() const { return mBlurRadius; }
  const QColor& color() const { return mColor; }
  const QPoint& offset() const { return mOffset; }

  /// The extent (how far the shadow reaches) becomes twice the radius.
  void setBlurRadius(int radius);
  void setColor(const QColor& color);
  void setOffset(const QPoint& offset);
  /// 0, 1 or 2 from low to high; any other level draws no shadow.
  void setElevationLevel(int level);

protected:
  /// A copy of the image in premultiplied ARGB with the rectangle blurred by
  /// four recursive exponential passes in integer arithmetic (down, right,
  /// up, left); only the alpha byte when alphaOnly is set.
  static QImage blurred(const QImage& image, const QRect& rect, int radius, bool alphaOnly);
  void generateGradientImage();
  void paintEvent(QPaintEvent* event) override;

private:
  int mBlurRadius = 0;
  int mExtent = 1;
  QPoint mOffset;
  QColor mColor = QColor(0, 0, 0);
  bool mDirty = true;
  QImage mEdgeImage;
  QImage mCornerImage;
};

} // namespace qz
