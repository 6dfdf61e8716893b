#pragma once

#include <qzSceneGraph/qzMipMapImage.h>

namespace qz::impl {

/// Level 0 is the image itself; level k + 1 is entry k (null past the end).
inline qzImage* mipMapLevelImage(qzMipMapImage& image, int level) {
  if (level == 0) return &image;
  return level - 1 < image.getMaxLevel() ? image.getMipMapImage(level - 1) : nullptr;
}

} // namespace qz::impl
