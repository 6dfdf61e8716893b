/*
 * Reads the missing levels of a mip-map image from their files and hands the pixels over to the
 * image. A setHandler call first records what to load, execute then reads the blocks, and a
 * finalize call passes them on through applyTo. The level arrays run in parallel, and mOwned tells
 * blocks allocated here from pixels that still belong to the image.
 */
#include <qzSceneGraph/qzMipMapImageCPULoadRequest.h>

#include <qzSceneGraph/qzDynamicResourceCPURequest.h>
#include <qzSceneGraph/qzMipMapImage.h>
#include <qzSceneGraph/qzMipMapImageCPUDeleteRequest.h>
#include <qzSceneGraph/qzMipMapImageHandler.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include "qzImageBlocks.h"
#include "qzMipMapLevel.h"

namespace qz {

namespace {
using tCode = qzDynamicLoadingResourceHandler::ReturnCode;
} // namespace

qzMipMapImageCPULoadRequest::qzMipMapImageCPULoadRequest(qzResourceRequestClientInterface* client, std::uint64_t id)
    : qzRequestInterfaceForDynamicResource(client, SchedulingPolicy()) {
  setID(id);
}

qzMipMapImageCPULoadRequest::~qzMipMapImageCPULoadRequest() { freeOwnedBlocks(); }

// Old blocks have to be freed before the arrays are overwritten, or their pointers would be lost.
// mBounds takes three entries per level, so level 2 uses entries 6 to 8.
void qzMipMapImageCPULoadRequest::prepareLevels(int count) {
  freeOwnedBlocks();
  mDatas.assign(std::size_t(count), nullptr);
  mOwned.assign(std::size_t(count), false);
  mBounds.assign(std::size_t(count) * 3, 0);
}

// Borrowed pointers are skipped, as the image frees those itself. Clearing the arrays makes a
// second call harmless.
void qzMipMapImageCPULoadRequest::freeOwnedBlocks() {
  for (std::size_t i = 0; i < mDatas.size(); ++i)
    if (mOwned[i]) delete[] mDatas[i];
  mDatas.clear();
  mOwned.clear();
}

void qzMipMapImageCPULoadRequest::setHandler(const qzDynamicLoadingResource& resource) {
  const auto* image = dynamic_cast<const qzMipMapImage*>(&resource);
  if (!image) {
    prepareLevels(0);
    return;
  }
  mHandler.setMipImageHandler(*image);
  // The level count comes from mHandler, so the handler has to be filled before the arrays are
  // sized.
  prepareLevels(mHandler.getLevelCount());
  auto& editable = const_cast<qzMipMapImage&>(*image);
  for (int level = 0; level < mHandler.getLevelCount(); ++level) {
    qzImage* target = impl::mipMapLevelImage(editable, level);
    if (!target) continue;
    // Resident levels need no file access: the request refers to their
    // pixels and leaves them in place.
    mDatas[std::size_t(level)] = target->GetData();
    for (int axis = 0; axis < 3; ++axis) mBounds[std::size_t(level) * 3 + std::size_t(axis)] = target->GetBound(axis);
  }
}

// A handler of another type leaves mHandler as it was. Either way the level pointers are reset to
// null, so execute reads every level whose recorded size is not zero.
void qzMipMapImageCPULoadRequest::setHandler(const qzDynamicLoadingResourceHandler& handler) {
  if (const auto* own = dynamic_cast<const qzMipMapImageHandler*>(&handler)) mHandler.setMipImageHandler(*own);
  prepareLevels(mHandler.getLevelCount());
}

void qzMipMapImageCPULoadRequest::execute(qzRC_WorkingThreadContext*) {
  for (int level = 0; level < getNbMipMaps(); ++level) {
    const qzImageHandler& handler = mHandler.getImageHandler(level);
    // Levels that already have pixels and levels of size zero need no read.
    if (mDatas[std::size_t(level)] || handler.mCPUSize == 0) continue;
    if (handler.mResourceFilePath.empty()) {
      mReturnCode = qzDynamicLoadingResourceHandler::RET_NO_FILE;
      return;
    }
    std::unique_ptr<std::byte[]> block;
    const tCode code = qzDynamicResourceCPULoadRequest::readFileBlock(
        handler.mResourceFilePath, handler.mStreamOffset, handler.mCPUSize, block, kPixelSlack);
    // The first failure ends the run. Blocks read before it stay in the arrays, and applyTo still
    // hands them over along with the error code.
    if (code != qzDynamicLoadingResourceHandler::RET_OK) {
      mReturnCode = code;
      return;
    }
    mDatas[std::size_t(level)] = toPixels(std::move(block));
    mOwned[std::size_t(level)] = true;
  }
  mReturnCode = qzDynamicLoadingResourceHandler::RET_OK;
}

qzRequestInterface::RequestCompareType qzMipMapImageCPULoadRequest::compare(const qzRequestInterface& queued) const {
  if (dynamic_cast<const qzMipMapImageCPULoadRequest*>(&queued)) return RCT_DUPLICATE;
  if (dynamic_cast<const qzMipMapImageCPUDeleteRequest*>(&queued)) return RCT_CANCEL_BOTH;
  return RCT_UNRELATED;
}

void qzMipMapImageCPULoadRequest::applyTo(qzMipMapImage& image, bool fromLoad) {
  // The warning is given when the code differs from the image's last one, so a load that keeps
  // failing the same way is logged once. The test must come before the new code is stored.
  if (mReturnCode != qzDynamicLoadingResourceHandler::RET_OK && mReturnCode != image.getLastLoadReturnCode()) {
    qzLogObject(WARNING, "driver", qzLog::editPtr())
        << "cannot load the mip levels of image " << getID() << " \"" << image.GetName() << "\": code "
        << int(mReturnCode);
  }
  image.setLastLoadReturnCode(mReturnCode);
  for (std::size_t level = 0; level < mDatas.size(); ++level) {
    unsigned char* block = mDatas[level];
    const bool owned = mOwned[level];
    // The slot is emptied before the block is passed on or freed, so the destructor cannot delete
    // it a second time.
    mDatas[level] = nullptr;
    mOwned[level] = false;
    qzImage* target = impl::mipMapLevelImage(image, int(level));
    if (!target) {
      if (owned) delete[] block;
      continue;
    }
    if (!fromLoad) {
      if (owned) delete[] block;
      target->mData.reset();
    } else if (owned && target->GetByteSize() == mHandler.getImageHandler(int(level)).mCPUSize) {
      // From here the level owns the block. Borrowed pixels match no branch and stay where they
      // are.
      target->mData.reset(block);
    } else if (owned) {
      // The level changed size since the request was made: the block is
      // not its pixels.
      delete[] block;
    }
  }
}

bool qzMipMapImageCPULoadRequest::finalizeRequest(qzEngineInterface*) {
  // If the resource no longer exists, the blocks stay with the request and its destructor frees
  // them.
  if (auto* image = dynamic_cast<qzMipMapImage*>(findResource(true))) applyTo(*image, true);
  return true;
}

bool qzMipMapImageCPULoadRequest::finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool fromLoad,
                                                                 bool) {
  if (auto* image = dynamic_cast<qzMipMapImage*>(resource)) applyTo(*image, fromLoad);
  return true;
}

} // namespace qz
