#include <qzSceneGraph/qzMipMapImage.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzDynamicResourceCPURequest.h>
#include <qzSceneGraph/qzLink.h>

#include "../core/qzStreamFactory.h"

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include "qzGraphReach.h"
#include "qzImageBlocks.h"

#include <climits>

namespace qz {

namespace {

using tCode = qzDynamicLoadingResourceHandler::ReturnCode;

constexpr std::int32_t kDeleteLevel = 10;

/// Level 0 is the image itself; level k + 1 is entry k (null past the end).
qzImage* levelImage(qzMipMapImage& image, int level) {
  if (level == 0) return &image;
  return level - 1 < image.getMaxLevel() ? image.getMipMapImage(level - 1) : nullptr;
}

/// Whether `target` is `from` or one of its levels, at any depth.
bool reachesThroughLevels(const qzImage* from, const qzImage* target) {
  return reaches(from, target, [](const qzImage* image, std::vector<const qzImage*>& out) {
    if (const auto* chain = dynamic_cast<const qzMipMapImage*>(image))
      for (const qzPointer<qzImage>& level : chain->getMipMapImages())
        if (level) out.push_back(level.get());
  });
}

} // namespace

const qzRtti qzMipMapImage::TYPE("qzCore.qzMipMapImage", &qzImage::TYPE);
std::uint32_t qzMipMapImage::msMipMapImageHandlerID = 0;

// ------------------------------------------------------------------ handler

void qzMipMapImageHandler::setMipImageHandler(const qzMipMapImage& image) {
  mImageHandlers.clear();
  mImageHandlers.emplace_back(static_cast<const qzImage&>(image));
  for (const qzPointer<qzImage>& level : image.getMipMapImages())
    mImageHandlers.push_back(level ? qzImageHandler(*level) : qzImageHandler());
  mCPUSize = image.getCPUSize();
  mGPUSize = 0;
}

void qzMipMapImageHandler::setMipImageHandler(const qzMipMapImageHandler& other) {
  if (this == &other) return;
  mCPUSize = other.mCPUSize;
  mGPUSize = other.mGPUSize;
  mImageHandlers = other.mImageHandlers;
}

qzDynamicLoadingResourceHandler* qzMipMapImageHandler::clone() const { return new qzMipMapImageHandler(*this); }

std::uint32_t qzMipMapImageHandler::getResourceHandlerType() const { return qzMipMapImage::msMipMapImageHandlerID; }

// ------------------------------------------------------------------ image

qzMipMapImage::qzMipMapImage(FormatMode format, int width, int height, int depth, const char* name)
    : qzImage(format, width, height, depth, nullptr, name) {}
qzMipMapImage::qzMipMapImage(FormatMode format, int width, int height, const char* name)
    : qzImage(format, width, height, nullptr, name) {}
qzMipMapImage::qzMipMapImage(FormatMode format, int width, const char* name)
    : qzImage(format, width, nullptr, name) {}
qzMipMapImage::qzMipMapImage() = default;

qzMipMapImage::~qzMipMapImage() { mLevels.clear(); }

const qzRtti& qzMipMapImage::GetType() const { return TYPE; }

qzDynamicLoadingResourceHandler* qzMipMapImage::createHandler() const { return new qzMipMapImageHandler(*this); }

std::uint32_t qzMipMapImage::getCPUSize() const {
  std::uint64_t size = GetByteSize();
  for (const qzPointer<qzImage>& level : mLevels)
    if (level) size += level->getCPUSize();
  return std::uint32_t(size);
}

bool qzMipMapImage::isCPUResident() const {
  if (!qzImage::isCPUResident()) return false;
  for (const qzPointer<qzImage>& level : mLevels)
    if (level && !level->isCPUResident()) return false;
  return true;
}

void qzMipMapImage::addMipMapLevel(const qzPointer<qzImage>& level) { mLevels.push_back(level); }

void qzMipMapImage::Load(qzBaseStream& stream, qzLink* link) {
  if (!loadImagePart(stream, link)) return;
  std::int32_t count = 0;
  stream.Read(count);
  if (!stream.checkRemaining(count, 8, "mip-map level keys")) return;
  mLevels.resize(std::size_t(count));
  for (std::int32_t i = 0; i < count; ++i) {
    qzRttiInterface* key = nullptr;
    stream.Read(key);
    stream.addObjectReference(link, key);
  }
  if (!stream.isStreamError()) stream.GetImgCatalog().insert(this);
}

void qzMipMapImage::Link(qzBaseStream& stream, qzLink* link) {
  qzImage::Link(stream, link);
  for (qzPointer<qzImage>& level : mLevels) {
    qzRttiInterface* object = stream.getFromMapAndRemove(link->getLinkID());
    auto* image = object && object->IsDerived(qzImage::TYPE) ? static_cast<qzImage*>(object) : nullptr;
    // A damaged record must not make a cycle of counted references.
    level = image && !reachesThroughLevels(image, this) ? image : nullptr;
  }
}

bool qzMipMapImage::Register(qzBaseStream& stream) const {
  for (const qzPointer<qzImage>& level : mLevels)
    if (level) level->Register(stream);
  return qzImage::Register(stream);
}

void qzMipMapImage::Save(qzBaseStream& stream) const {
  qzImage::Save(stream);
  stream.Write(std::int32_t(mLevels.size()));
  for (const qzPointer<qzImage>& level : mLevels) stream.Write(static_cast<const qzRttiInterface*>(level.get()));
}

int qzMipMapImage::GetDiskUsed(const qzBaseStream& stream) const {
  const int image = qzImage::GetDiskUsed(stream);
  const std::int64_t size = std::int64_t(image) + 4 + 8 * std::int64_t(mLevels.size());
  return image < 0 || size > INT_MAX ? -1 : int(size);
}

bool qzMipMapImage::Equals(const qzRttiInterface* other) const {
  return other && other->IsDerived(TYPE) && equalsImagePart(*static_cast<const qzImage*>(other));
}

bool qzMipMapImage::Clone(qzRttiInterface*& target) const {
  if (target && !target->IsDerived(TYPE)) return false;
  if (!target) target = new qzMipMapImage();
  if (!qzObject::Clone(target)) return false;
  cloneImagePart(*static_cast<qzImage*>(target));
  return true;
}

qzRttiInterface* qzMipMapImage::Factory(qzBaseStream& stream) { return loadFromStream<qzMipMapImage>(stream); }

void qzMipMapImage::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzMipMapImage::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

bool qzMipMapImage::RegisterRequests() {
  if (msMipMapImageHandlerID == 0) msMipMapImageHandlerID = GetNextHandlerIdentifier();
  return RegisterCPURequestBuilder(msMipMapImageHandlerID, &CreateMipmapImageCPULoadRequest,
                                   &CreateMipmapImageCPUDeleteRequest, &CreateMipmapImageCPULoadRequestResource,
                                   &CreateMipmapImageCPUDeleteRequestResource);
}

qzRequestInterfaceForDynamicResource* qzMipMapImage::CreateMipmapImageCPULoadRequest(
    std::uint64_t id, qzResourceRequestClientInterface* client, const qzDynamicLoadingResourceHandler& handler) {
  auto* request = new qzMipMapImageCPULoadRequest(client, id);
  request->setHandler(handler);
  return request;
}

qzRequestInterfaceForDynamicResource* qzMipMapImage::CreateMipmapImageCPUDeleteRequest(
    std::uint64_t id, qzResourceRequestClientInterface* client, const qzDynamicLoadingResourceHandler&) {
  return new qzMipMapImageCPUDeleteRequest(client, id);
}

qzRequestInterfaceForDynamicResource* qzMipMapImage::CreateMipmapImageCPULoadRequestResource(
    qzDynamicLoadingResource* resource, qzResourceRequestClientInterface* client) {
  auto* request = new qzMipMapImageCPULoadRequest(client, resource->getResourceID());
  request->setHandler(*resource);
  return request;
}

qzRequestInterfaceForDynamicResource* qzMipMapImage::CreateMipmapImageCPUDeleteRequestResource(
    qzDynamicLoadingResource* resource, qzResourceRequestClientInterface* client) {
  return new qzMipMapImageCPUDeleteRequest(client, resource->getResourceID());
}

// ------------------------------------------------------------------ load request

qzMipMapImageCPULoadRequest::qzMipMapImageCPULoadRequest(qzResourceRequestClientInterface* client, std::uint64_t id)
    : qzRequestInterfaceForDynamicResource(client, SchedulingPolicy()) {
  setID(id);
}

qzMipMapImageCPULoadRequest::~qzMipMapImageCPULoadRequest() { freeOwnedBlocks(); }

void qzMipMapImageCPULoadRequest::prepareLevels(int count) {
  freeOwnedBlocks();
  mDatas.assign(std::size_t(count), nullptr);
  mOwned.assign(std::size_t(count), false);
  mBounds.assign(std::size_t(count) * 3, 0);
}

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
  prepareLevels(mHandler.getLevelCount());
  auto& editable = const_cast<qzMipMapImage&>(*image);
  for (int level = 0; level < mHandler.getLevelCount(); ++level) {
    qzImage* target = levelImage(editable, level);
    if (!target) continue;
    // Resident levels need no file access: the request refers to their
    // pixels and leaves them in place.
    mDatas[std::size_t(level)] = target->GetData();
    for (int axis = 0; axis < 3; ++axis) mBounds[std::size_t(level) * 3 + std::size_t(axis)] = target->GetBound(axis);
  }
}

void qzMipMapImageCPULoadRequest::setHandler(const qzDynamicLoadingResourceHandler& handler) {
  if (const auto* own = dynamic_cast<const qzMipMapImageHandler*>(&handler)) mHandler.setMipImageHandler(*own);
  prepareLevels(mHandler.getLevelCount());
}

void qzMipMapImageCPULoadRequest::execute(qzRC_WorkingThreadContext*) {
  for (int level = 0; level < getNbMipMaps(); ++level) {
    const qzImageHandler& handler = mHandler.getImageHandler(level);
    if (mDatas[std::size_t(level)] || handler.mCPUSize == 0) continue;
    if (handler.mResourceFilePath.empty()) {
      mReturnCode = qzDynamicLoadingResourceHandler::RET_NO_FILE;
      return;
    }
    std::unique_ptr<std::byte[]> block;
    const tCode code = qzDynamicResourceCPULoadRequest::readFileBlock(
        handler.mResourceFilePath, handler.mStreamOffset, handler.mCPUSize, block, kPixelSlack);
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
  if (mReturnCode != qzDynamicLoadingResourceHandler::RET_OK && mReturnCode != image.getLastLoadReturnCode()) {
    qzLogObject(WARNING, "driver", qzLog::editPtr())
        << "cannot load the mip levels of image " << getID() << " \"" << image.GetName() << "\": code "
        << int(mReturnCode);
  }
  image.setLastLoadReturnCode(mReturnCode);
  for (std::size_t level = 0; level < mDatas.size(); ++level) {
    unsigned char* block = mDatas[level];
    const bool owned = mOwned[level];
    mDatas[level] = nullptr;
    mOwned[level] = false;
    qzImage* target = levelImage(image, int(level));
    if (!target) {
      if (owned) delete[] block;
      continue;
    }
    if (!fromLoad) {
      if (owned) delete[] block;
      target->mData.reset();
    } else if (owned && target->GetByteSize() == mHandler.getImageHandler(int(level)).mCPUSize) {
      target->mData.reset(block);
    } else if (owned) {
      // The level changed size since the request was made: the block is
      // not its pixels.
      delete[] block;
    }
  }
}

bool qzMipMapImageCPULoadRequest::finalizeRequest(qzEngineInterface*) {
  if (auto* image = dynamic_cast<qzMipMapImage*>(findResource(true))) applyTo(*image, true);
  return true;
}

bool qzMipMapImageCPULoadRequest::finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool fromLoad,
                                                                 bool) {
  if (auto* image = dynamic_cast<qzMipMapImage*>(resource)) applyTo(*image, fromLoad);
  return true;
}

// ------------------------------------------------------------------ delete request

qzMipMapImageCPUDeleteRequest::qzMipMapImageCPUDeleteRequest(qzResourceRequestClientInterface* client,
                                                             std::uint64_t id)
    : qzRequestInterfaceForDynamicResource(client, SchedulingPolicy()) {
  setID(id);
  setRequestPriority(RequestPriority(0.0f, kDeleteLevel));
}

qzRequestInterface::RequestCompareType qzMipMapImageCPUDeleteRequest::compare(const qzRequestInterface& queued) const {
  if (dynamic_cast<const qzMipMapImageCPUDeleteRequest*>(&queued)) return RCT_DUPLICATE;
  if (dynamic_cast<const qzMipMapImageCPULoadRequest*>(&queued)) return RCT_CANCEL_BOTH;
  return RCT_UNRELATED;
}

bool qzMipMapImageCPUDeleteRequest::finalizeRequest(qzEngineInterface*) {
  return finalizeDynamicResourceRequest(findResource(true), false, false);
}

bool qzMipMapImageCPUDeleteRequest::finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool,
                                                                   bool force) {
  auto* image = dynamic_cast<qzMipMapImage*>(resource);
  if (!image) return true;
  // Each level by its own rule, so that nothing is dropped that a later load
  // cannot read back.
  for (int level = 0; level <= image->getMaxLevel(); ++level)
    if (qzImage* target = levelImage(*image, level); target && (force || !target->getResourceFilePath().empty()))
      target->mData.reset();
  return true;
}

} // namespace qz
