/*
 * Reads a block of resource data from a file, hands it to its resource, and frees such data again.
 * A load request does the file work in execute and touches the resource only when finalized, so
 * execute must come first. Finalizing finds the resource either by id through the emitter or
 * directly from the caller. Load and delete requests compare themselves with queued ones by
 * handler type, so that repeated or opposite work can be dropped.
 */
#include <qzSceneGraph/qzDynamicLoadingResource.h>
#include <qzSceneGraph/qzDynamicResourceCPURequest.h>
#include <qzSceneGraph/qzResourceRequestClientInterface.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include "resources/qzRC_OpenFileCache.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace qz {

namespace {

using tCode = qzDynamicLoadingResourceHandler::ReturnCode;

constexpr std::int32_t kDeleteLevel = 10;

/// Size bytes at offset of an open file of `fileSize` bytes into a new block
/// of size + slack bytes.
tCode readOpenFile(int fd, std::uint64_t fileSize, std::uint64_t offset, std::uint64_t size,
                   std::unique_ptr<std::byte[]>& block, std::uint64_t slack) {
  // Comparing with fileSize - offset avoids adding offset and size, which could wrap around. For a
  // file of 100 bytes, offset 90 and size 20 fail because 20 is more than the 10 left, while size
  // 10 passes.
  if (offset > fileSize || size > fileSize - offset) return qzDynamicLoadingResourceHandler::RET_FILE_ERROR;
  // The nothrow form turns a failed allocation into a return code instead of an exception. The
  // slack bytes at the end are allocated but never filled here.
  std::unique_ptr<std::byte[]> data(new (std::nothrow) std::byte[size + slack]);
  if (!data) return qzDynamicLoadingResourceHandler::RET_OUT_OF_MEMORY;
  std::uint64_t done = 0;
  while (done < size) {
    // pread takes its position as an argument and leaves the descriptor's own offset alone, which
    // matters for descriptors from the cache. It may deliver less than asked, hence the loop.
    const ssize_t got = ::pread(fd, data.get() + done, size - done, off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    // Zero means the end of the file was reached early, for instance because it shrank after its
    // size was taken; the check after the loop reports it.
    if (got <= 0) break;
    done += std::uint64_t(got);
  }
  if (done != size) return qzDynamicLoadingResourceHandler::RET_FILE_ERROR;
  // The caller's block is replaced only after a complete read; on an error it keeps what it had.
  block = std::move(data);
  return qzDynamicLoadingResourceHandler::RET_OK;
}

} // namespace

tCode qzDynamicResourceCPULoadRequest::readFileBlock(const std::string& path, std::uint64_t offset, std::uint64_t size,
                                                     std::unique_ptr<std::byte[]>& block, std::uint64_t slack) {
  if (path.empty()) return qzDynamicLoadingResourceHandler::RET_NO_FILE;
  std::uint64_t fileSize = 0;
  // A descriptor from the cache is not closed here, whereas one opened below is closed before
  // returning.
  if (qzRC_OpenFileCache* cache = qzRC_OpenFileCache::current()) {
    const int fd = cache->open(path, fileSize);
    if (fd < 0) return qzDynamicLoadingResourceHandler::RET_FILE_ERROR;
    return readOpenFile(fd, fileSize, offset, size, block, slack);
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return qzDynamicLoadingResourceHandler::RET_FILE_ERROR;
  struct stat info {};
  // The sign is tested before the cast, since a negative size would turn into a huge unsigned one
  // and pass the range check.
  const tCode code = ::fstat(fd, &info) != 0 || info.st_size < 0
                         ? qzDynamicLoadingResourceHandler::RET_FILE_ERROR
                         : readOpenFile(fd, std::uint64_t(info.st_size), offset, size, block, slack);
  ::close(fd);
  return code;
}

tCode qzDynamicResourceCPULoadRequest::readData(const qzDynamicLoadingDataHandler& handler,
                                                std::unique_ptr<std::byte[]>& block) {
  return readFileBlock(handler.mResourceFilePath, handler.mStreamOffset, handler.mCPUSize, block);
}

qzDynamicResourceProvider::~qzDynamicResourceProvider() = default;

// Gives null when the emitter is not a resource provider or no longer knows the id, so the
// finalize methods must expect a missing resource.
qzDynamicLoadingResource* qzRequestInterfaceForDynamicResource::findResource(bool markDirty) const {
  auto* provider = dynamic_cast<qzDynamicResourceProvider*>(getEmitter());
  return provider ? provider->getDynamicResourceFromID(getID(), markDirty) : nullptr;
}

// With dataPresent set, the request reads nothing and leaves the resource alone when finalized.
// The handler must not be null, because compare uses it in either case.
qzDynamicResourceCPULoadRequest::qzDynamicResourceCPULoadRequest(qzResourceRequestClientInterface* client,
                                                                 std::uint64_t id,
                                                                 qzDynamicLoadingDataHandler* handler,
                                                                 bool dataPresent)
    : qzRequestInterfaceForDynamicResource(client, SchedulingPolicy()), mHandler(handler),
      mRefersToPresentData(dataPresent) {
  setID(id);
}

qzDynamicResourceCPULoadRequest::~qzDynamicResourceCPULoadRequest() = default;

void qzDynamicResourceCPULoadRequest::execute(qzRC_WorkingThreadContext*) {
  // A block that was already read is kept, so executing twice does not read the file twice.
  if (mRefersToPresentData || mData) {
    mReturnCode = qzDynamicLoadingResourceHandler::RET_OK;
    return;
  }
  mReturnCode = readData(*mHandler, mData);
}

// Only handler types are compared here; pairing requests by id is up to the caller. A queued load
// of the same type is a duplicate, and a queued delete of the same type cancels out with this
// load.
qzRequestInterface::RequestCompareType qzDynamicResourceCPULoadRequest::compare(const qzRequestInterface& queued) const {
  const std::uint32_t type = mHandler->getResourceHandlerType();
  if (const auto* load = dynamic_cast<const qzDynamicResourceCPULoadRequest*>(&queued))
    return load->mHandler->getResourceHandlerType() == type ? RCT_DUPLICATE : RCT_UNRELATED;
  if (const auto* remove = dynamic_cast<const qzDynamicResourceCPUDeleteRequest*>(&queued))
    return remove->getHandlerType() == type ? RCT_CANCEL_BOTH : RCT_UNRELATED;
  return RCT_UNRELATED;
}

bool qzDynamicResourceCPULoadRequest::finalizeRequest(qzEngineInterface*) {
  // If the resource has gone in the meantime, the block is not handed over and is released with
  // the request.
  if (qzDynamicLoadingResource* resource = findResource(true)) applyTo(*resource, true);
  return true;
}

bool qzDynamicResourceCPULoadRequest::finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource,
                                                                     bool fromLoad, bool) {
  if (resource) applyTo(*resource, fromLoad);
  return true;
}

void qzDynamicResourceCPULoadRequest::applyTo(qzDynamicLoadingResource& resource, bool fromLoad) {
  if (mRefersToPresentData) return;
  // Warns only when the code differs from that of the previous load, so two file errors in a row
  // give one message. This must stay ahead of setLastLoadReturnCode, which overwrites the value
  // compared.
  if (mReturnCode != qzDynamicLoadingResourceHandler::RET_OK &&
      mReturnCode != resource.getLastLoadReturnCode()) {
    qzLogObject(WARNING, "driver", qzLog::editPtr())
        << "cannot load the data of resource " << getID() << " from \"" << mHandler->mResourceFilePath
        << "\" at offset " << mHandler->mStreamOffset << " (" << mHandler->mCPUSize << " bytes): code "
        << int(mReturnCode);
  }
  resource.setLastLoadReturnCode(mReturnCode);
  // Runs after a failed load too, when mData is normally null, so handOver has to cope with an
  // empty block.
  handOver(resource, std::move(mData), fromLoad);
}

qzDynamicResourceCPUDeleteRequest::qzDynamicResourceCPUDeleteRequest(qzResourceRequestClientInterface* client,
                                                                     std::uint64_t id, std::uint32_t handlerType)
    : qzRequestInterfaceForDynamicResource(client, SchedulingPolicy()), mHandlerType(handlerType) {
  setID(id);
  setRequestPriority(RequestPriority(0.0f, kDeleteLevel));
}

// Mirror image of the load request's compare, so the answer is the same whichever of the two was
// queued first.
qzRequestInterface::RequestCompareType
qzDynamicResourceCPUDeleteRequest::compare(const qzRequestInterface& queued) const {
  if (const auto* remove = dynamic_cast<const qzDynamicResourceCPUDeleteRequest*>(&queued))
    return remove->mHandlerType == mHandlerType ? RCT_DUPLICATE : RCT_UNRELATED;
  if (const auto* load = dynamic_cast<const qzDynamicResourceCPULoadRequest*>(&queued))
    return load->getHandler().getResourceHandlerType() == mHandlerType ? RCT_CANCEL_BOTH : RCT_UNRELATED;
  return RCT_UNRELATED;
}

bool qzDynamicResourceCPUDeleteRequest::finalizeRequest(qzEngineInterface*) {
  qzDynamicLoadingResource* resource = findResource(true);
  // Data without a file path could not be read back, so a scheduled delete leaves it in place.
  if (resource && !resource->getResourceFilePath().empty()) freeData(*resource);
  return true;
}

// Here force overrides the file path rule: a resource with an empty path is freed with force and
// kept without it.
bool qzDynamicResourceCPUDeleteRequest::finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool,
                                                                       bool force) {
  if (resource && (!resource->getResourceFilePath().empty() || force)) freeData(*resource);
  return true;
}

} // namespace qz
