#pragma once

#include <qzSceneGraph/qzMipMapImageHandler.h>
#include <qzSceneGraph/qzRequestInterfaceForDynamicResource.h>

#include <cstdint>
#include <vector>

namespace qz {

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

} // namespace qz
