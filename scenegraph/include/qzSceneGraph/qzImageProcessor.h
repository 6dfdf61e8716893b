#pragma once

#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzPointer.h>

namespace qz {

class qzTexture;

/// Static operations on an image's pixels, addressed as rows of width
/// pixels of n bytes (the format's factor truncated): RGB and RGBA
/// conversion, grey conversion and two tests. Each refuses (changes
/// nothing, answers false) an image without pixels, a format with fewer
/// bytes a pixel than it needs, or a grid larger than the pixel bytes.
class QZSCENEGRAPH_EXPORT qzImageProcessor {
public:
  /// RGB888 to RGBA8888 (alpha byte 1) and back; every other pair leaves
  /// the image unchanged. Makes the pixels resident first. True when the
  /// image was converted.
  static bool convertTo(const qzPointer<qzImage>& image, qzImage::FormatMode target);
  /// grey = 0.3 r + 0.59 g + 0.11 b (single precision, truncated) into the
  /// first three bytes of each pixel; needs three bytes a pixel.
  static bool ConvertColorToGrayMap(const qzPointer<qzImage>& image);
  /// True for 1 or 2 bytes a pixel; else bytes 0, 1 and 2 equal everywhere.
  static bool IsGrayMap(const qzPointer<qzImage>& image);
  /// Whether at most `ratio` of the pixels hold values strictly between
  /// threshold and 255 - threshold (only alpha with 4 bytes a pixel).
  static bool IsBinaryImage(const qzPointer<qzTexture>& texture, float threshold, float ratio);
};

} // namespace qz
