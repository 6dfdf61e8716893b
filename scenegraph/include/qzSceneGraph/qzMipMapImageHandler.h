#pragma once

#include <qzSceneGraph/qzDynamicLoadingResource.h>
#include <qzSceneGraph/qzImageHandler.h>

#include <cstdint>
#include <vector>

namespace qz {

class qzMipMapImage;

/// The loading snapshot of a mip-map image: one image handler a level, level
/// 0 (the image itself) first, and the CPU size of them all.
class QZSCENEGRAPH_EXPORT qzMipMapImageHandler : public qzDynamicLoadingResourceHandler {
public:
  qzMipMapImageHandler() = default;
  explicit qzMipMapImageHandler(const qzMipMapImage& image) { setMipImageHandler(image); }
  qzMipMapImageHandler(const qzMipMapImageHandler& other) : qzDynamicLoadingResourceHandler(other) {
    setMipImageHandler(other);
  }
  qzMipMapImageHandler& operator=(const qzMipMapImageHandler& other) {
    setMipImageHandler(other);
    return *this;
  }
  void setMipImageHandler(const qzMipMapImage& image);
  void setMipImageHandler(const qzMipMapImageHandler& other);
  qzDynamicLoadingResourceHandler* clone() const override;
  std::uint32_t getResourceHandlerType() const override;

  int getLevelCount() const { return int(mImageHandlers.size()); }
  const qzImageHandler& getImageHandler(int level) const { return mImageHandlers[std::size_t(level)]; }

private:
  /// Level 0 first; mCPUSize is their sum.
  std::vector<qzImageHandler> mImageHandlers;
};

} // namespace qz
