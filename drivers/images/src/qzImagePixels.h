#pragma once

// The pixel work that the image drivers share: the size limit of decoded
// images, the Qt 5 formats mapped to those of Qt 4 that the drivers know,
// and the copies between Qt images (rows top first, at their line stride)
// and qzImage pixels (rows bottom first, packed).

#include <qzSceneGraph/qzImage.h>

#include <QImage>
#include <QSize>

#include <cstdint>

namespace qz::impl {

/// Decoded images beyond this many pixels (1 GiB of RGBA) are refused before
/// they are allocated.
constexpr std::int64_t kMaxImagePixels = std::int64_t(1) << 28;

/// True for a size of 1 to kMaxImagePixels pixels.
bool isAcceptedSize(const QSize& size);

/// True when the image has a width and a height of at least 1 and its data
/// holds width x height pixels of bytesPerPixel bytes.
bool holdsPixels(const qzImage& image, int bytesPerPixel);

/// Qt 5 reads some files into formats that Qt 4 did not have: those become
/// the Qt 4 format that held the same pixels (premultiplied and 16-bit
/// colour -> 32-bit ARGB or RGB, 16-bit grey -> 8-bit grey). Other images
/// are returned as they are.
QImage withQt4Format(const QImage& image);

/// Whether copyFromQt reads this Qt format: 8-bit indexed, 8-bit grey,
/// 32-bit RGB, 32-bit ARGB, 24-bit RGB.
bool isReadableFormat(QImage::Format format);

/// Writes the Qt image as target pixels (IT_RGB888 or IT_RGBA8888) into
/// `pixels`, width x height x (3 or 4) bytes, Qt row r becoming row
/// height - 1 - r. Alpha comes from a 32-bit ARGB source and is 255 for the
/// others; an index beyond the colour table gives opaque black.
void copyFromQt(const QImage& source, qzImage::FormatMode target, unsigned char* pixels);

/// Turns width x height 32-bit Qt pixels (0xAARRGGBB words, rows top first,
/// packed) into IT_RGBA8888 pixels in place, rows bottom first; opaque
/// forces alpha 255.
void qt32ToRgbaInPlace(unsigned char* pixels, int width, int height, bool opaque);

/// A Qt image of `format` (24-bit RGB or 32-bit ARGB) holding the pixels of
/// an IT_RGB888, IT_RGBA8888, IT_RED8UI or IT_RED8UI_NORMALIZED image; the
/// row order is reversed when `flip` is set. A grey pixel gives equal red,
/// green and blue, and alpha is 255 unless the image has it. Null when the
/// image does not hold its pixels or Qt cannot allocate the copy.
QImage toQt(const qzImage& image, QImage::Format format, bool flip);

} // namespace qz::impl
