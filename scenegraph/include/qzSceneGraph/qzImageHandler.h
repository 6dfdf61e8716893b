#pragma once

#include <qzSceneGraph/qzDynamicLoadingResource.h>

#include <cstdint>

namespace qz {

class qzImage;

/// The loading snapshot of one image: CPU size, GPU size (0), the file and
/// offset of its pixel bytes.
class QZSCENEGRAPH_EXPORT qzImageHandler : public qzDynamicLoadingDataHandler {
public:
  qzImageHandler() = default;
  explicit qzImageHandler(const qzImage& image) { setImageHandler(image); }
  void setImageHandler(const qzImage& image);
  void setImageHandler(const qzImageHandler& other);
  qzDynamicLoadingResourceHandler* clone() const override;
  std::uint32_t getResourceHandlerType() const override;
};

} // namespace qz
