#pragma once

#include <qzRendering/qzRenderingExport.h>

#include <qzSceneGraph/qzBudgetedRequestClient.h>
#include <qzSceneGraph/qzDynamicLoadingResourceHandler.h>
#include <qzSceneGraph/qzSharedInfos.h>

#include <cstdint>

namespace qz {

class qzDynamicLoadingResource;
class qzRequestInterface;

/// The road of vertex buffers, index buffers, textures and cube textures to
/// the graphics card and back: a client of the background resource loader
/// that keeps what the engine's visible-set producers show on the card
/// within a budget of GPU memory (2,097,152,000 bytes unless set otherwise).
/// It emits the GPU load requests (a worker reads the bytes, the main thread
/// uploads them) and GPU delete requests of the rendering library; the
/// bookkeeping, its threads and its locking are those of
/// qzBudgetedRequestClient on the GPU side: the main thread only tries the
/// client's mutex, the scheduling thread builds under it.
///
/// A renderable's resource released while still on the card (its last user
/// gone) is deleted at once on the main thread, which owns the GL context.
class QZRENDERING_EXPORT qzCoreResourceRequestClient : public qzBudgetedRequestClient {
public:
  /// `purgeOnly`: a scene change that asks for clearing (0x40) empties the
  /// producers' visible sets instead of rebuilding the list.
  explicit qzCoreResourceRequestClient(bool purgeOnly);
  ~qzCoreResourceRequestClient() override;

  /// The budget in bytes; the next retrieval gathers again.
  void setMaxGPUMemory(std::int64_t bytes) { setMaxMemory(bytes); }

  static std::uint64_t getMemory(const qzDynamicLoadingResource* resource);
  static std::uint64_t getMemory(const qzDynamicLoadingResourceHandler* handler) { return handler->mGPUSize; }
  static bool isResident(const qzSharedInfos& infos) { return (infos.mFlags & qzSharedInfos::sGPUResident) != 0; }
  static bool isResident(const qzDynamicLoadingResource* resource);
  /// Failed requests are not retried: nothing to do.
  void errorCallBack(qzRequestInterface* request, qzDynamicLoadingResourceHandler::ReturnCode code);
};

} // namespace qz
