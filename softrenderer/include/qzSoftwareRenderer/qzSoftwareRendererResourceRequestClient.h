#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>

#include <qzSceneGraph/qzBudgetedRequestClient.h>
#include <qzSceneGraph/qzSharedInfos.h>

#include <cstdint>

namespace qz {

class qzDynamicLoadingResource;
class qzDynamicLoadingResourceHandler;

/// A client of the background resource loader that keeps the data of
/// visible geometry in main memory within a byte budget (2000 MiB unless set
/// otherwise): CPU load requests for visible resources that are not
/// resident, CPU delete requests for resident ones that are not visible
/// when the budget would be exceeded. The bookkeeping, its threads and its
/// locking are those of qzBudgetedRequestClient, on the CPU side.
class QZSOFTWARERENDERER_EXPORT qzSoftwareRendererResourceRequestClient : public qzBudgetedRequestClient {
public:
  /// `flag` becomes client state bit 0: with it, a scene change that asks
  /// for clearing (0x40) empties the visible sets instead of rebuilding.
  explicit qzSoftwareRendererResourceRequestClient(bool flag);
  ~qzSoftwareRendererResourceRequestClient() override;

  /// The budget in bytes; the next main-thread pass rebuilds the visible list.
  void setMaxCPUMemory(std::int64_t bytes) { setMaxMemory(bytes); }

  static std::uint64_t getMemory(const qzDynamicLoadingResource* resource);
  static std::uint64_t getMemory(const qzDynamicLoadingResourceHandler* handler);
  static bool isResident(const qzSharedInfos& infos) { return (infos.mFlags & qzSharedInfos::sCPUResident) != 0; }
  static bool isResident(const qzDynamicLoadingResource* resource);
};

} // namespace qz
