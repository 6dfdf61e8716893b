/*
 * Holds an image together with a list of further images, its levels, and treats them as one
 * resource for size, residency, streaming and CPU requests. Loading takes two passes: Load sizes
 * the list with null entries and queues one key per entry, then Link takes the ids back in the
 * same order and fills the entries in. Entries may stay null, so code that dereferences one tests
 * it first. The static builders at the end create the load and delete requests and are registered
 * under one handler id.
 */
#include <qzSceneGraph/qzMipMapImage.h>
#include <qzSceneGraph/qzMipMapImageCPUDeleteRequest.h>
#include <qzSceneGraph/qzMipMapImageCPULoadRequest.h>
#include <qzSceneGraph/qzMipMapImageHandler.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzLink.h>

#include "../core/qzStreamFactory.h"
#include "qzGraphReach.h"

#include <climits>

namespace qz {

namespace {

/// Whether `target` is `from` or one of its levels, at any depth.
bool reachesThroughLevels(const qzImage* from, const qzImage* target) {
  // The callback lists the images one step away. A plain image has no levels and ends the walk
  // there; null entries are passed over.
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
  // GetByteSize gives the image's own pixels; the levels are added on top, and a null level counts
  // as nothing.
  std::uint64_t size = GetByteSize();
  for (const qzPointer<qzImage>& level : mLevels)
    if (level) size += level->getCPUSize();
  return std::uint32_t(size);
}

// One level without pixels makes the whole chain non-resident. Null levels have nothing to load
// and do not count against it.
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
  // The count comes from the stream, so it is checked against the bytes left, at 8 per key, before
  // it sizes the list. On failure the list keeps its old size and no reference is queued.
  if (!stream.checkRemaining(count, 8, "mip-map level keys")) return;
  mLevels.resize(std::size_t(count));
  for (std::int32_t i = 0; i < count; ++i) {
    qzRttiInterface* key = nullptr;
    stream.Read(key);
    // Queued even when the key is null, since Link takes one id for each list entry and would
    // otherwise fall out of step.
    stream.addObjectReference(link, key);
  }
  // The image enters the stream's catalog only after a load without stream errors, so a half-read
  // one cannot be found there by name.
  if (!stream.isStreamError()) stream.GetImgCatalog().insert(this);
}

void qzMipMapImage::Link(qzBaseStream& stream, qzLink* link) {
  // The base class goes first because Load queued its references ahead of the level keys.
  qzImage::Link(stream, link);
  for (qzPointer<qzImage>& level : mLevels) {
    qzRttiInterface* object = stream.getFromMapAndRemove(link->getLinkID());
    // An object of another type is treated like a missing one, and the entry becomes null. If B
    // already has A as a level and A's record names B, the walk from B finds A, so A's entry stays
    // null while B keeps its own.
    auto* image = object && object->IsDerived(qzImage::TYPE) ? static_cast<qzImage*>(object) : nullptr;
    // A damaged record must not make a cycle of counted references.
    level = image && !reachesThroughLevels(image, this) ? image : nullptr;
  }
}

bool qzMipMapImage::Register(qzBaseStream& stream) const {
  // Levels are registered before the image that refers to them. Their results are ignored; the
  // return value speaks for this image alone.
  for (const qzPointer<qzImage>& level : mLevels)
    if (level) level->Register(stream);
  return qzImage::Register(stream);
}

void qzMipMapImage::Save(qzBaseStream& stream) const {
  qzImage::Save(stream);
  stream.Write(std::int32_t(mLevels.size()));
  // Null levels are written too, so that the number of keys matches the count and each level keeps
  // its position.
  for (const qzPointer<qzImage>& level : mLevels) stream.Write(static_cast<const qzRttiInterface*>(level.get()));
}

int qzMipMapImage::GetDiskUsed(const qzBaseStream& stream) const {
  const int image = qzImage::GetDiskUsed(stream);
  // Four bytes for the count and 8 per key: nine levels add 76 bytes. The sum is made in 64 bits
  // so that a size beyond int is noticed and reported as -1, as is a negative size from the base.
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
  // Zero means that no id has been drawn yet. Later calls keep the first id, which
  // qzMipMapImageHandler reports as its handler type.
  if (msMipMapImageHandlerID == 0) msMipMapImageHandlerID = GetNextHandlerIdentifier();
  return RegisterCPURequestBuilder(msMipMapImageHandlerID, &CreateMipmapImageCPULoadRequest,
                                   &CreateMipmapImageCPUDeleteRequest, &CreateMipmapImageCPULoadRequestResource,
                                   &CreateMipmapImageCPUDeleteRequestResource);
}

qzRequestInterfaceForDynamicResource* qzMipMapImage::CreateMipmapImageCPULoadRequest(
    std::uint64_t id, qzResourceRequestClientInterface* client, const qzDynamicLoadingResourceHandler& handler) {
  auto* request = new qzMipMapImageCPULoadRequest(client, id);
  // With just a handler there is no image to borrow pixels from, so the request starts with no
  // level data.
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
  // Passing the resource selects the other overload, which takes over pointers to levels already
  // in memory so that execute can skip them.
  request->setHandler(*resource);
  return request;
}

qzRequestInterfaceForDynamicResource* qzMipMapImage::CreateMipmapImageCPUDeleteRequestResource(
    qzDynamicLoadingResource* resource, qzResourceRequestClientInterface* client) {
  return new qzMipMapImageCPUDeleteRequest(client, resource->getResourceID());
}


} // namespace qz
