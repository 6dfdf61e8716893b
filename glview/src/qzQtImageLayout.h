#pragma once

#include <qzSceneGraph/qzImageInterface.h>

#include <QImage>
#include <QPainter>

#include <climits>
#include <cstdint>

namespace qz::detail {

/// The image drivers' Qt image wrapper as the views read it, without
/// linking the drivers: an image handle whose first field points to the
/// wrapped, constant QImage. It must keep that layout.
class QtImageLayout : public qzImageInterface {
public:
  const QImage* mImage = nullptr;
};

/// The QImage that a wrapper handed over by an engine holds, or null.
inline const QImage* wrappedQImage(qzImageInterface* image) {
  return image ? static_cast<const QtImageLayout*>(image)->mImage : nullptr;
}

/// Both views draw a finished frame with the painter of the paint in
/// progress, at the given top left and at the frame's own size; nothing
/// without a painter.
inline void drawFrameImage(QPainter* painter, const QPoint& topLeft, qzImageInterface* image) {
  const QImage* frame = wrappedQImage(image);
  if (painter && frame) painter->drawImage(QRect(topLeft, frame->size()), *frame);
}

/// Premultiplied ARGB words, width * 4 bytes a line, wrapped without a copy.
inline void drawFrameBuffer(QPainter* painter, const QPoint& topLeft, const unsigned char* bytes,
                            std::uint32_t width, std::uint32_t height) {
  if (!painter || !bytes || width == 0 || height == 0 || width > INT_MAX / 4 || height > INT_MAX) return;
  const QImage frame(bytes, int(width), int(height), int(width * 4), QImage::Format_ARGB32_Premultiplied);
  painter->drawImage(QRect(topLeft, frame.size()), frame);
}

} // namespace qz::detail
