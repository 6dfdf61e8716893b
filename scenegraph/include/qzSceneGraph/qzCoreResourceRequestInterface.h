#pragma once

#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzRequestInterfaceForDynamicResource.h>
#include <qzSceneGraph/qzResourceRequestClientInterface.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <qzSystem/qzMutex.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace qz {

class qzDynamicLoadingResource;
class qzRenderableSpatial;
class qzVisibleSetProducer;

/// The common base of the engines' request clients: the renderables and
/// their dynamic resources by id, through which finalizing requests find
/// their resource, the engine's visible-set producers, a lock and a
/// build-needed flag. The maps belong to the derived client's discipline
/// between its main-thread and scheduling-thread operations; the mutex
/// guards the status flags and the work vectors it clears.
class QZSCENEGRAPH_EXPORT qzCoreResourceRequestInterface : public qzResourceRequestClientInterface,
                                                           public qzDynamicResourceProvider {
public:
  struct RenderableEntry {
    qzPointer<qzRenderableSpatial> mRenderable;
    std::vector<std::uint64_t> mResources;
  };
  struct ResourceEntry {
    qzDynamicLoadingResource* mResource = nullptr;
    std::set<std::uint64_t> mUsers;
    /// Owned data of the derived client, deleted with the entry.
    std::shared_ptr<void> mOwned;
  };

  /// `flag` becomes status bit 0.
  explicit qzCoreResourceRequestInterface(bool flag);
  ~qzCoreResourceRequestInterface() override;

  /// The resource while one of its users is still known, else null; with
  /// markDirty those users are marked for a redraw (0x1000 up to the root).
  qzDynamicLoadingResource* getDynamicResourceFromID(std::uint64_t resourceId, bool markDirty) override;
  /// Removes the user; true when the resource is unknown or has no user left.
  bool removeDynamicResourceFromID(std::uint64_t resourceId, std::uint64_t renderableId);

  /// needBuild = the build-needed flag, which is cleared; needUpdate false.
  void schedulingthread_getClientStatus(bool& needBuild, bool& needUpdate) override;
  /// Refills the producers from the engine.
  void mainthread_onEngineUpdate(qzEngineInterface* engine) override;
  void schedulingthread_updateRequest(qzRequestInterface*) const override {}

  virtual void clearResourceRequestClient();
  virtual bool needSorting() const { return false; }
  virtual bool checkMemory() = 0;

  /// Marks a renderable for a redraw: setDirtyDown(false), 0x1000, and the
  /// result up to the root.
  static void markRenderableDirty(qzRenderableSpatial& renderable);

  void setBuildNeeded();
  /// Clears the build-needed flag alone (the visible list was dropped).
  void clearBuildNeeded();
  std::uint32_t getStatusFlags() const;

protected:
  std::map<std::uint64_t, RenderableEntry> mRenderables;
  std::map<std::uint64_t, ResourceEntry> mResources;
  std::vector<std::uint64_t> mWork8;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> mWork16;
  std::vector<qzVisibleSetProducer*> mProducers;
  qzPointer<qzRenderableSpatial> mCurrentRenderable;
  std::vector<std::uint64_t> mCurrentResources;
  void* mProducerState = nullptr;
  std::set<std::uint64_t> mProducerSet;
  std::uint64_t mProducerValue = 0;
  std::uint32_t mProducerFlags = 0x004;
  std::vector<std::uint64_t> mClientWork0;
  std::vector<std::uint64_t> mClientWork1;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> mClientWork2;
  std::vector<std::uint64_t> mClientWork3;
  mutable qzMutex mMutex;
  std::int32_t mCounter = 0;

private:
  static constexpr std::uint32_t kBuildNeeded = 0x2;
  std::uint32_t mStatus;
};

} // namespace qz
