/*
 * Turns one annotation into a Qt graphics item: text becomes an HTML table laid out by a
 * QTextDocument, a raster becomes a pixmap borrowed from the renderer. The constructor measures in
 * a fixed order, each step using the one before: content size, centring offset, frame polygon,
 * bounds. Placement code may later fill the screen polygon, which then replaces frame and content
 * in both bounds and painting. After such a change updateBounds has to be called.
 */
#include <qzGlView/qzAnnotationGraphicsItem.h>
#include <qzGlView/qzQtAnnotationRenderer.h>

#include <qzSceneGraph/qzAnnotationRaster.h>
#include <qzSceneGraph/qzAnnotationText.h>

#include <QPainter>
#include <QStringList>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace {

using qz::qzAnnotationInterface;
using qz::qzAnnotationText;

// The font name comes from shared documents like the text: both are
// escaped. The name also sits in a quoted style-sheet string, which a quote
// or a backslash of its own would end or bend.
QString familyName(const std::string& name) {
  QString family = QString::fromStdString(name);
  // Backslashes are doubled before quotes are escaped; the other way round, the backslash added
  // for a quote would be doubled too and the quote would end the string. HTML escaping comes last.
  family.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  family.replace(QLatin1Char('"'), QStringLiteral("\\\""));
  return family.toHtmlEscaped();
}

// One table cell of a segment, in the segment's style (its own, or the
// annotation's default).
QString cell(const qzAnnotationText::TextSegment& segment, const qzAnnotationText::TextProperties& defaults) {
  const qzAnnotationText::TextProperties& style =
      segment.getTextProperties() ? *segment.getTextProperties() : defaults;
  QString html = QStringLiteral("<td style=\"vertical-align:middle;");
  if (!style.getFontName().empty()) {
    html += QStringLiteral("font-family:&quot;") + familyName(style.getFontName()) +
            QStringLiteral("&quot;;");
  }
  if (style.isPropertySet(qzAnnotationText::PROPERTY_BOLD)) html += QStringLiteral("font-weight: bold;");
  if (style.isPropertySet(qzAnnotationText::PROPERTY_ITALIC)) html += QStringLiteral("font-style:italic;");
  // One em is 12 points.
  const float points =
      std::ceil(qzAnnotationText::TextSegment::GetFontScaleFactor(segment.getType()) * style.getFontHeightEm() * 12.0f);
  // Rounded up to whole points: a factor of 1 and a height of 1.2 em give 14.4, written as 15pt.
  html += QStringLiteral("font-size:") + QString::number(double(points), 'g', 6) + QStringLiteral("pt;\">");
  html += QString::fromStdString(segment.getText()).toHtmlEscaped();
  html += QStringLiteral("</td>");
  return html;
}

// Superscripts over subscripts in one cell of two rows.
void flushStacked(QString& html, QString& upper, QString& lower) {
  // With nothing pending no cell is written, so adjacent standard segments get no empty cell
  // between them.
  if (upper.isEmpty() && lower.isEmpty()) return;
  html += QStringLiteral("<td><table><tr>") + upper + QStringLiteral("</tr><tr>") + lower +
          QStringLiteral("</tr></table></td>");
  upper.clear();
  lower.clear();
}

QPolygonF framePolygon(std::uint8_t shape, qreal w, qreal h) {
  // How far a pointed or slanted side sticks out beyond the content rectangle, which runs from (0,
  // 0) to (w, h) with y down.
  const qreal t = 0.3 * h;
  switch (shape) {
  case qzAnnotationInterface::FRAME_SQUARE: {
    // The shorter direction grows equally on both sides: content of 40 x 16 gets the square from
    // (0, -12) to (40, 28).
    const qreal side = std::max(w, h);
    const qreal x0 = h > w ? -(side - w) / 2 : 0.0;
    const qreal y0 = w > h ? -(side - h) / 2 : 0.0;
    return QPolygonF({{x0, y0}, {x0, y0 + side}, {x0 + side, y0 + side}, {x0 + side, y0}});
  }
  case qzAnnotationInterface::FRAME_FLAG_RIGHT:
    return QPolygonF({{0, 0}, {w, 0}, {w + t, h / 2}, {w, h}, {0, h}});
  case qzAnnotationInterface::FRAME_FLAG_LEFT:
    return QPolygonF({{-t, h / 2}, {0, 0}, {w, 0}, {w, h}, {0, h}});
  case qzAnnotationInterface::FRAME_FLAG_BOTH:
    return QPolygonF({{-t, h / 2}, {0, 0}, {w, 0}, {w + t, h / 2}, {w, h}, {0, h}});
  case qzAnnotationInterface::FRAME_PARALLELOGRAM:
    return QPolygonF({{0, 0}, {w + t, 0}, {w, h}, {-t, h}});
  default:
    return QPolygonF({{0, 0}, {0, h}, {w, h}, {w, 0}});
  }
}

} // namespace

QString AnnotationGraphicsItem::BuildHtml(const qzAnnotationInterface& annotation) {
  const auto* text = dynamic_cast<const qzAnnotationText*>(&annotation);
  if (!text) return QString();
  QString html;
  for (const qzAnnotationText::tLine& line : text->mLines) {
    html += QStringLiteral("<table><tr>");
    QString upper, lower;
    for (const qzAnnotationText::TextSegment& segment : line) {
      switch (segment.getType()) {
      case qzAnnotationText::SEGMENT_STANDARD:
        // A standard segment ends a run of scripts. The scripts of one run share a stacked cell
        // whatever their order: x, subscript 1, superscript 2, y gives the cells x, 2 over 1, and
        // y.
        flushStacked(html, upper, lower);
        html += cell(segment, text->mDefaultTextProperties);
        break;
      case qzAnnotationText::SEGMENT_SUPERSCRIPT: upper += cell(segment, text->mDefaultTextProperties); break;
      case qzAnnotationText::SEGMENT_SUBSCRIPT: lower += cell(segment, text->mDefaultTextProperties); break;
      default: break;
      }
    }
    // Scripts at the end of a line have no standard segment after them to write them out.
    flushStacked(html, upper, lower);
    html += QStringLiteral("</tr></table>");
  }
  return html;
}

AnnotationGraphicsItem::AnnotationGraphicsItem(const qzAnnotationInterface& annotation,
                                               qz::qzQtAnnotationRenderer* renderer)
    : mRenderer(renderer), mContentType(annotation.getAnnotationType()) {
  const auto* raster = dynamic_cast<const qz::qzAnnotationRaster*>(&annotation);
  if (mContentType == qzAnnotationInterface::TYPE_TEXT && dynamic_cast<const qzAnnotationText*>(&annotation)) {
    mTextDocument = new QTextDocument();
    mTextDocument->setHtml(BuildHtml(annotation));
    mSize = mTextDocument->size();
  } else if (mContentType == qzAnnotationInterface::TYPE_RASTER && raster) {
    mSize = QSizeF(12.0 * raster->mSizeEm[0], 12.0 * raster->mSizeEm[1]);
    mRasterName = raster->mRasterName;
    if (mRenderer) mRenderer->getPixmap(mRasterName, mPixmap);
  } else {
    // Neither kind (or a kind without its data): the placeholder square.
    mContentType = 0;
    mSize = QSizeF(16, 16);
  }
  // Puts the content's centre on the item's origin, rounded to whole units: a width of 15 gives
  // -7, not -7.5.
  mOffset = QPointF(std::ceil(-mSize.width() * 0.5), std::ceil(-mSize.height() * 0.5));
  mFramePolygon = framePolygon(annotation.mFlags & qzAnnotationInterface::FRAME_SHAPE_MASK, mSize.width(),
                               mSize.height());
  updateBounds();
  const Wm4::Vector3<unsigned char>& colour = annotation.getColor();
  mFillColor = QColor(colour[0], colour[1], colour[2]);
}

AnnotationGraphicsItem::~AnnotationGraphicsItem() {
  // Pays back the constructor's getPixmap. A raster annotation without raster data had its type
  // reset to 0 there, so nothing is released that was not requested.
  if (mContentType == qzAnnotationInterface::TYPE_RASTER && mRenderer) mRenderer->releasePixmap(mRasterName);
  delete mTextDocument;
}

void AnnotationGraphicsItem::updateBounds() {
  // Qt needs this call before the bounding rectangle changes, or its scene index keeps the old
  // one.
  prepareGeometryChange();
  if (!mScreenPolygon.isEmpty()) {
    mBoundingRect = mScreenPolygon.boundingRect();
  } else {
    const QRectF frame = mFramePolygon.boundingRect();
    mBoundingRect = QRectF(mOffset, frame.size());
  }
}

QRectF AnnotationGraphicsItem::boundingRect() const { return mBoundingRect; }

void AnnotationGraphicsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  painter->setPen(mOutlineColor);
  painter->setBrush(QBrush(mFillColor, Qt::SolidPattern));
  // A screen polygon stands for a label seen at an angle: a blank filled shape, without offset,
  // frame or content.
  if (!mScreenPolygon.isEmpty()) {
    painter->drawPolygon(mScreenPolygon);
    return;
  }
  painter->save();
  painter->translate(mOffset);
  if (!mFramePolygon.isEmpty()) painter->drawPolygon(mFramePolygon);
  // Without content the filled frame remains, so a label too small to read still marks its place.
  if (mShowContent) {
    const QRectF area(QPointF(0, 0), mSize);
    if (mContentType == qzAnnotationInterface::TYPE_TEXT && mTextDocument) {
      mTextDocument->drawContents(painter, area);
    } else if (mContentType == qzAnnotationInterface::TYPE_RASTER) {
      // The null source rectangle means the whole pixmap, stretched to the size in ems.
      painter->drawPixmap(area, mPixmap, QRectF());
    }
  }
  if (!mFramePolygon.isEmpty()) {
    // The outline once more, over the content.
    painter->setBrush(Qt::NoBrush);
    painter->drawPolygon(mFramePolygon);
  }
  painter->restore();
}
