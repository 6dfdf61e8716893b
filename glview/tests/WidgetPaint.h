#pragma once

// What a widget paints by itself, without any window background, and where.

#include <QImage>
#include <QRect>
#include <QWidget>

#include <algorithm>

namespace qztest {

inline QImage paintWidget(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

/// The bounds of the pixels that are not fully transparent; invalid when none.
inline QRect paintedBounds(const QImage& image) {
  int left = image.width(), right = -1, top = image.height(), bottom = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace qztest
