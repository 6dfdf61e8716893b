/*
 * Paints a soft shadow behind the widget's visible children, fitted to the rectangle that bounds
 * them. The setters just store values and set mDirty; the next paint that has children to surround
 * rebuilds two small images, a blurred corner and a slice of blurred edge. paintEvent draws each
 * of them four times in quarter turns, so the cost of blurring doesn't grow with the children.
 * They must sit inside the widget by the extent plus the offset, or the shadow is cut off at its
 * border.
 */
#include <qzGlView/qzDropShadowWidget.h>

#include <QPainter>
#include <QTransform>

namespace qz {

namespace {

struct Elevation {
  int blurRadius;
  int extent;
  QPoint offset;
  int alpha;
};
constexpr int kLevels = 3;
const Elevation kElevations[kLevels] = {
    {3, 6, QPoint(0, 2), 115},
    {5, 10, QPoint(0, 3), 125},
    {7, 14, QPoint(0, 5), 165},
};

// The blend factor in sixteenths for radius 1 to 17; wider radii use 1.
constexpr int kFactors[17] = {14, 10, 8, 6, 5, 5, 4, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2};

int blurFactor(int radius) {
  // Sixteen sixteenths reproduces each pixel unchanged, so a radius below 1 means no blur.
  if (radius < 1) return 16;
  if (radius > 17) return 1;
  return kFactors[radius - 1];
}

// One pass along a line of pixels: start at first, step by stride, count
// pixels. Accumulators hold sixteenths of a channel value.
void blurLine(uchar* first, qsizetype stride, int count, int factor, int firstChannel, int channels) {
  int accumulator[4];
  for (int c = 0; c < channels; ++c) accumulator[c] = first[firstChannel + c] << 4;
  uchar* pixel = first;
  for (int i = 1; i < count; ++i) {
    pixel += stride;
    for (int c = 0; c < channels; ++c) {
      // Moves the running value factor sixteenths of the way to the pixel. With factor 8, a step
      // from 0 to 255 gives 2040 of 4080, written as 127; the next pixel gives 3060, written as
      // 191.
      accumulator[c] += ((pixel[firstChannel + c] << 4) - accumulator[c]) * factor / 16;
      pixel[firstChannel + c] = uchar(accumulator[c] >> 4);
    }
  }
}

} // namespace

qzDropShadowWidget::qzDropShadowWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

qzDropShadowWidget::~qzDropShadowWidget() = default;

void qzDropShadowWidget::setBlurRadius(int radius) {
  mBlurRadius = radius;
  mExtent = 2 * radius;
  mDirty = true;
}

void qzDropShadowWidget::setColor(const QColor& color) {
  mColor = color;
  mDirty = true;
}

void qzDropShadowWidget::setOffset(const QPoint& offset) {
  mOffset = offset;
  mDirty = true;
}

void qzDropShadowWidget::setElevationLevel(int level) {
  if (level >= 0 && level < kLevels) {
    const Elevation& e = kElevations[level];
    mBlurRadius = e.blurRadius;
    mExtent = e.extent;
    mOffset = e.offset;
    mColor = QColor(0, 0, 0, e.alpha);
  } else {
    mBlurRadius = 0;
    // With no extent, paintEvent draws no shadow.
    mExtent = 0;
    mOffset = QPoint();
    mColor = QColor(0, 0, 0, 255);
  }
  mDirty = true;
}

QImage qzDropShadowWidget::blurred(const QImage& image, const QRect& rect, int radius, bool alphaOnly) {
  const int factor = blurFactor(radius);
  QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QRect r = rect.intersected(result.rect());
  if (r.isEmpty()) return result;
  // Byte 3 of a 32-bit pixel in memory is its alpha on this little-endian
  // platform.
  const int firstChannel = alphaOnly ? 3 : 0;
  const int channels = alphaOnly ? 1 : 4;
  const qsizetype line = result.bytesPerLine();
  // bits() detaches the data, so the caller's image keeps its pixels even if the conversion
  // returned a shared copy.
  uchar* bits = result.bits();
  auto at = [&](int x, int y) { return bits + y * line + x * 4; };
  const int width = r.width(), height = r.height();
  // One pass smears in a single direction, so the passes down and right are followed by up and
  // left to even the blur out.
  for (int x = r.left(); x <= r.right(); ++x) blurLine(at(x, r.top()), line, height, factor, firstChannel, channels);
  for (int y = r.top(); y <= r.bottom(); ++y) blurLine(at(r.left(), y), 4, width, factor, firstChannel, channels);
  for (int x = r.left(); x <= r.right(); ++x)
    blurLine(at(x, r.bottom()), -line, height, factor, firstChannel, channels);
  for (int y = r.top(); y <= r.bottom(); ++y) blurLine(at(r.right(), y), -4, width, factor, firstChannel, channels);
  return result;
}

void qzDropShadowWidget::generateGradientImage() {
  const int m = mExtent;
  if (m <= 0) {
    mCornerImage = QImage();
    mEdgeImage = QImage();
    mDirty = false;
    return;
  }
  // For an extent of 14 the image is 42 by 28, filled from (14, 14) to its right and bottom
  // borders. The left 28 columns become the corner and the last 14 the edge, which starts a full
  // extent away from the corner of the filled part.
  QImage image(3 * m, 2 * m, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(mColor);
    painter.drawRect(QRect(QPoint(m, m), QPoint(3 * m - 1, 2 * m - 1)));
  }
  const QImage blurredImage = blurred(image, image.rect(), mBlurRadius, false);
  mCornerImage = blurredImage.copy(0, 0, 2 * m, 2 * m);
  mEdgeImage = blurredImage.copy(2 * m, 0, m, 2 * m);
  mDirty = false;
}

void qzDropShadowWidget::paintEvent(QPaintEvent* event) {
  const QRect children = childrenRect();
  const int L = children.left(), T = children.top(), R = children.right(), B = children.bottom();
  // Without visible children the rectangle is empty, with R = L - 1, and nothing is drawn.
  if (isVisible() && R >= L && B >= T) {
    if (mDirty) generateGradientImage();
    const int m = mExtent;
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    const QTransform shift = QTransform::fromTranslate(mOffset.x(), mOffset.y());
    auto place = [&](qreal angle, int x, int y) {
      // The offset is applied after the turn, so all eight pieces move the same way on screen.
      painter.setWorldTransform(QTransform().rotate(angle) * QTransform::fromTranslate(x, y) * shift);
    };
    if (m > 0) {
      const struct {
        qreal angle;
        int x, y;
      } corners[] = {{0, L - m, T - m}, {90, R + m, T - m}, {180, R + m, B + m}, {270, L - m, B + m}};
      for (const auto& c : corners) {
        place(c.angle, c.x, c.y);
        painter.drawImage(QPoint(0, 0), mCornerImage);
      }
      const int wh = R - L - 2 * m, wv = B - T - 2 * m;
      // As a texture the slice repeats every m pixels along a side; its height of 2 * m matches
      // the filled rectangle, so it doesn't repeat across it.
      const QBrush edge(mEdgeImage);
      const struct {
        qreal angle;
        int x, y, width;
      } edges[] = {{0, L + m, T - m, wh}, {90, R + m, T + m, wv}, {180, R - m, B + m, wh}, {270, L - m, B - m, wv}};
      for (const auto& e : edges) {
        place(e.angle, e.x, e.y);
        painter.fillRect(QRect(0, 0, e.width, 2 * m), edge);
      }
    }
  }
  QWidget::paintEvent(event);
}

} // namespace qz
