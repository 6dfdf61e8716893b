#pragma once

#include <qzSceneGraph/qzBindable.h>
#include <qzSceneGraph/qzDynamicLoadingResource.h>
#include <qzSceneGraph/qzObject.h>

#include <cstdint>
#include <string>

namespace qz {

/// The shared holder of one GPU texture: the textures that show one image in
/// one role hold the same identifier (the hardware renderer's texture map
/// keeps it under their key), and the renderer binds its GPU texture to it
/// (qzBindable). No name, no controllers, no data of its own; never written
/// by the textures. The destructor releases the GPU texture.
class QZSCENEGRAPH_EXPORT qzPhysicalTextureId : public qzObjectWithoutControllers<qzObject>,
                                                public qzBindable,
                                                public qzDynamicLoadingResource {
public:
  static const qzRtti TYPE;

  qzPhysicalTextureId() = default;
  ~qzPhysicalTextureId() override;

  const qzRtti& GetType() const override;
  bool PostLink() override { return true; }

  std::uint64_t getResourceID() const override { return GetID(); }
  qzDynamicLoadingResourceHandler* createHandler() const override { return nullptr; }
  std::uint32_t getResourceType() const override { return 0xFFFFFFFFu; }
  std::uint32_t getResourceHandlerType() const override { return 0xFFFFFFFFu; }
  std::uint32_t getGPUSize() const override { return 0; }
  bool isGPUResident() const override { return getIdentifier() != nullptr; }
  bool isGPUFreeable() const override { return true; }
  std::uint32_t getCPUSize() const override { return 0; }
  bool isCPUResident() const override { return false; }
  bool isCPUFreeable() const override { return false; }
  std::string getTypeName() const override { return {}; }

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();
};

} // namespace qz
