#pragma once

#include <qzSceneGraph/qzDynamicLoadingResourceHandler.h>
#include <qzSceneGraph/qzRequestInterfaceForDynamicResource.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qz {

/// The CPU load request that every data-holding resource class derives: it
/// reads the CPU-size bytes at the handler's offset of the handler's file on a
/// worker (or synchronously) and hands the block to the resource when it is
/// finalized on the main thread. The class supplies only the hand-over.
///
/// Policy EP_STANDARD with TP_NO_THREAD, priority 0 of level 0, id = the
/// resource id; a client switches it to TP_WORKING_THREAD before queuing.
/// Made from a resource whose data is present, the request only refers to
/// that data: it executes to RET_OK and finalizes without touching anything.
/// A block read and never handed over is freed with the request.
///
/// A failed read leaves the resource without data; the failure is logged
/// once (WARNING "driver", with path, offset and code) and kept as the
/// resource's last load code.
class QZSCENEGRAPH_EXPORT qzDynamicResourceCPULoadRequest : public qzRequestInterfaceForDynamicResource {
public:
  /// Takes ownership of `handler`, which must not be null.
  qzDynamicResourceCPULoadRequest(qzResourceRequestClientInterface* client, std::uint64_t id,
                                  qzDynamicLoadingDataHandler* handler, bool dataPresent);
  ~qzDynamicResourceCPULoadRequest() override;

  void execute(qzRC_WorkingThreadContext* context) override;
  /// Duplicate of a CPU load and cancels a CPU delete of the same handler type.
  RequestCompareType compare(const qzRequestInterface& queued) const override;
  std::uint64_t getThreadCPUMemoryAllocation() const override { return mHandler->mCPUSize; }
  void cancelRequest() override {}
  bool finalizeRequest(qzEngineInterface* engine) override;
  bool finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool fromLoad, bool force) override;

  qzDynamicLoadingResourceHandler::ReturnCode getReturnCode() const { return mReturnCode; }
  const qzDynamicLoadingDataHandler& getHandler() const { return *mHandler; }
  /// The block read and not yet handed over; null otherwise.
  const std::byte* getData() const { return mData.get(); }

  /// Reads `size` bytes at `offset` of the file into a new block of size +
  /// `slack` bytes; the file's size is checked first, so a block past its
  /// end allocates nothing. On a loader worker the file stays open for the
  /// worker's next reads (a few files per worker, until the loader flushes).
  static qzDynamicLoadingResourceHandler::ReturnCode readFileBlock(const std::string& path, std::uint64_t offset,
                                                                   std::uint64_t size,
                                                                   std::unique_ptr<std::byte[]>& block,
                                                                   std::uint64_t slack = 0);

protected:
  /// Reads the resource's block on the executing thread: readFileBlock of
  /// the handler's place by default; classes whose block is encoded decode
  /// it here.
  virtual qzDynamicLoadingResourceHandler::ReturnCode readData(const qzDynamicLoadingDataHandler& handler,
                                                               std::unique_ptr<std::byte[]>& block);
  /// Gives the block (null after a failed read) to the resource, which takes
  /// it and frees its previous data. `fromLoad` as in
  /// finalizeDynamicResourceRequest.
  virtual void handOver(qzDynamicLoadingResource& resource, std::unique_ptr<std::byte[]> block, bool fromLoad) = 0;

private:
  void applyTo(qzDynamicLoadingResource& resource, bool fromLoad);

  std::unique_ptr<qzDynamicLoadingDataHandler> mHandler;
  std::unique_ptr<std::byte[]> mData;
  bool mRefersToPresentData;
  qzDynamicLoadingResourceHandler::ReturnCode mReturnCode = qzDynamicLoadingResourceHandler::RET_PENDING;
};

/// The CPU delete request of the data-holding classes: nothing to execute;
/// finalization frees the resource's CPU data when it can be read back (a
/// file path), or always when forced in the synchronous path. Policy
/// EP_STANDARD with TP_NO_THREAD, priority 0 of level 10, no thread memory.
class QZSCENEGRAPH_EXPORT qzDynamicResourceCPUDeleteRequest : public qzRequestInterfaceForDynamicResource {
public:
  qzDynamicResourceCPUDeleteRequest(qzResourceRequestClientInterface* client, std::uint64_t id,
                                    std::uint32_t handlerType);

  void execute(qzRC_WorkingThreadContext*) override {}
  /// Duplicate of a CPU delete and cancels a CPU load of the same handler type.
  RequestCompareType compare(const qzRequestInterface& queued) const override;
  void cancelRequest() override {}
  bool finalizeRequest(qzEngineInterface* engine) override;
  bool finalizeDynamicResourceRequest(qzDynamicLoadingResource* resource, bool fromLoad, bool force) override;

  std::uint32_t getHandlerType() const { return mHandlerType; }

protected:
  /// Frees the resource's CPU data and marks it absent.
  virtual void freeData(qzDynamicLoadingResource& resource) = 0;

private:
  std::uint32_t mHandlerType;
};

} // namespace qz
