#pragma once

#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzRequestInterfaceForDynamicResource.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace qz {

/// An image (level 0) with further levels, each an image object of its own
/// held by a counted reference. Its dynamic loading loads and frees the
/// pixels of every level together.
///
/// Record: the image record (level 0), the level count (int32), one object
/// key per level (0 for a missing level). Load checks the count against the
/// bytes left.
class QZSCENEGRAPH_EXPORT qzMipMapImage : public qzImage {
public:
  static const qzRtti TYPE;
  static std::uint32_t msMipMapImageHandlerID;

  /// Level-0 pixels start absent.
  qzMipMapImage(FormatMode format, int width, int height, int depth, const char* name);
  qzMipMapImage(FormatMode format, int width, int height, const char* name);
  qzMipMapImage(FormatMode format, int width, const char* name);
  qzMipMapImage();
  ~qzMipMapImage() override;

  const qzRtti& GetType() const override;

  qzDynamicLoadingResourceHandler* createHandler() const override;
  std::uint32_t getResourceHandlerType() const override { return msMipMapImageHandlerID; }
  /// Own byte size plus the CPU size of every level.
  std::uint32_t getCPUSize() const override;
  /// Level 0 and every present level have their pixels.
  bool isCPUResident() const override;

  void Load(qzBaseStream& stream, qzLink* link) override;
  void Link(qzBaseStream& stream, qzLink* link) override;
  bool Register(qzBaseStream& stream) const override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  /// The image comparison; levels are not compared.
  bool Equals(const qzRttiInterface* other) const override;
  /// The image part; levels are not copied.
  bool Clone(qzRttiInterface*& target) const override;

  /// Appends a level (takes a reference).
  void addMipMapLevel(const qzPointer<qzImage>& level);
  /// The number of levels after level 0.
  int getMaxLevel() const { return int(mLevels.size()); }
  /// Unchecked.
  qzImage* getMipMapImage(int k) const { return mLevels[std::size_t(k)].get(); }
  const std::vector<qzPointer<qzImage>>& getMipMapImages() const { return mLevels; }
  std::vector<qzPointer<qzImage>>& editMipMapImages() { return mLevels; }

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();
  static bool RegisterRequests();
  static qzRequestInterfaceForDynamicResource* CreateMipmapImageCPULoadRequest(
      std::uint64_t id, qzResourceRequestClientInterface* client, const qzDynamicLoadingResourceHandler& handler);
  static qzRequestInterfaceForDynamicResource* CreateMipmapImageCPUDeleteRequest(
      std::uint64_t id, qzResourceRequestClientInterface* client, const qzDynamicLoadingResourceHandler& handler);
  static qzRequestInterfaceForDynamicResource* CreateMipmapImageCPULoadRequestResource(
      qzDynamicLoadingResource* resource, qzResourceRequestClientInterface* client);
  static qzRequestInterfaceForDynamicResource* CreateMipmapImageCPUDeleteRequestResource(
      qzDynamicLoadingResource* resource, qzResourceRequestClientInterface* client);

private:
  std::vector<qzPointer<qzImage>> mLevels;
};

} // namespace qz
