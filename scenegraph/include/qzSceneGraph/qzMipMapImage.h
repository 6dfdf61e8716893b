#pragma once

#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzRequestInterfaceForDynamicResource.h>

#include <cstdint>
#include <memory>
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

/// Loads the pixels of every level of a mip-map image: on a worker, each
/// level not yet held is read from its own file and offset into a block 4
/// bytes longer than its byte size; the first failure ends the request.
/// Finalizing hands each block to its level (or, not from a load, frees it
/// and leaves the level without pixels). Levels that were resident when the
/// request was made from the image are not read and keep their pixels.
class QZSCENEGRAPH_EXPORT qzMipMapImageCPULoadRequest : public qzRequestInterfaceForDynamicResource {
public:
  qzMipMapImageCPULoadRequest(qzResourceRequestClientInterface* client, std::uint64_t id);
  ~qzMipMapImageCPULoadRequest() override;

  /// From a mip-map image: its handler, and its resident levels marked held.
  void setHandler(const qzDynamicLoadingResource& resource);
  /// From a mip-map image handler: nothing held.
  void setHandler(const qzDynamicLoadingResourceHandler& handler);

  void execute(qzRC_WorkingThreadContext* context) override;
  RequestCompareType compare(const qzRequestInterface& queued) const override;
  std::uint64_t getThreadCPUMemoryAllocation() const override { return mHandler.mCPUSize; }
  void cancelRequest() override {}
  bool finalizeRequest(qzEngineInterface* engine) override;
  bool finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool fromLoad, bool force) override;

  /// One block a level (null when not read); a resident level's entry is
  /// its pixels when the request was made.
  unsigned char* const* getDatas() const { return mDatas.data(); }
  /// Width, height and depth of each level.
  const std::int32_t* getTexBounds() const { return mBounds.data(); }
  /// Levels including level 0.
  int getNbMipMaps() const { return int(mDatas.size()); }
  qzDynamicLoadingResourceHandler::ReturnCode getReturnCode() const { return mReturnCode; }
  const qzMipMapImageHandler& getHandler() const { return mHandler; }

private:
  void prepareLevels(int count);
  void applyTo(qzMipMapImage& image, bool fromLoad);
  void freeOwnedBlocks();

  qzMipMapImageHandler mHandler;
  std::vector<unsigned char*> mDatas;
  /// Whether mDatas[i] was read by this request (and is freed by it).
  std::vector<bool> mOwned;
  std::vector<std::int32_t> mBounds;
  qzDynamicLoadingResourceHandler::ReturnCode mReturnCode = qzDynamicLoadingResourceHandler::RET_PENDING;
};

/// Frees the pixels of level 0 and of each level that can be read back
/// (its own file path), or all of them when forced.
class QZSCENEGRAPH_EXPORT qzMipMapImageCPUDeleteRequest : public qzRequestInterfaceForDynamicResource {
public:
  qzMipMapImageCPUDeleteRequest(qzResourceRequestClientInterface* client, std::uint64_t id);

  void execute(qzRC_WorkingThreadContext*) override {}
  RequestCompareType compare(const qzRequestInterface& queued) const override;
  void cancelRequest() override {}
  bool finalizeRequest(qzEngineInterface* engine) override;
  bool finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool fromLoad, bool force) override;
};

} // namespace qz
