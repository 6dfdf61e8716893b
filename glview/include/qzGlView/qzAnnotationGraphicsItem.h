#pragma once

#include <qzGlView/qzGlViewExport.h>

#include <QColor>
#include <QGraphicsItem>
#include <QPixmap>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <string>

class QTextDocument;

namespace qz {
class qzAnnotationInterface;
class qzQtAnnotationRenderer;
} // namespace qz

/// The label of one sub-annotation: a frame of the annotation's shape and
/// colour around rich text (from its text lines) or a raster picture. Its
/// origin is the content's centre. The placement moves and scales it,
/// decides whether the content shows and, for a label lying in a plane seen
/// at an angle, sets a projected quadrilateral that replaces it. A raster
/// label holds a reference on the renderer's pixmap cache for its lifetime,
/// so the renderer must outlive it. GUI thread.
class QZGLVIEW_EXPORT AnnotationGraphicsItem : public QGraphicsItem {
public:
  AnnotationGraphicsItem(const qz::qzAnnotationInterface& annotation, qz::qzQtAnnotationRenderer* renderer);
  ~AnnotationGraphicsItem() override;
  AnnotationGraphicsItem(const AnnotationGraphicsItem&) = delete;
  AnnotationGraphicsItem& operator=(const AnnotationGraphicsItem&) = delete;

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  /// Recomputes the bounding rectangle from the screen polygon or the frame.
  void updateBounds();

  const QSizeF& getSize() const { return mSize; }
  const QPointF& getOffset() const { return mOffset; }
  const QPolygonF& getFramePolygon() const { return mFramePolygon; }
  const QPolygonF& getScreenPolygon() const { return mScreenPolygon; }
  QPolygonF& editScreenPolygon() { return mScreenPolygon; }
  void setOutlineColor(const QColor& color) { mOutlineColor = color; }
  const QColor& getOutlineColor() const { return mOutlineColor; }
  const QColor& getFillColor() const { return mFillColor; }
  void setShowContent(bool show) { mShowContent = show; }
  bool isContentShown() const { return mShowContent; }

  /// The rich text of an annotation's lines (a table per line, sub- and
  /// superscripts stacked in a two-row cell); every text and font name is
  /// escaped.
  static QString BuildHtml(const qz::qzAnnotationInterface& annotation);

private:
  qz::qzQtAnnotationRenderer* mRenderer;
  std::uint8_t mContentType;
  QTextDocument* mTextDocument = nullptr;
  QPointF mOffset;
  QSizeF mSize;
  QPolygonF mFramePolygon;
  QPolygonF mScreenPolygon;
  QRectF mBoundingRect;
  QPixmap mPixmap;
  std::string mRasterName;
  QColor mOutlineColor = Qt::black;
  QColor mFillColor;
  bool mShowContent = false;
};
