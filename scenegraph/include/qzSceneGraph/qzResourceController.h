#pragma once

#include <qzSceneGraph/qzGenericControllerInterface.h>
#include <qzSceneGraph/qzRC_SchedulerThread.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <qzSystem/qzHighResTimer.h>

#include <cstdint>
#include <vector>

namespace qz {

class qzDynamicLoadingResource;
class qzEngineInterface;
class qzResourceRequestClientInterface;
class qzVisibleSetProducer;

/// The engine controller that owns the background loader: it hands the
/// request clients to the scheduler, and each frame lets them read the
/// engine state and finalizes finished requests within a time budget (10 ms
/// by default; a budget of 0 still finalizes one). Main thread. The
/// controller owns the clients given to startProcessing and deletes them in
/// endProcessing, which the destructor runs; the threads cannot be started
/// again afterwards.
class QZSCENEGRAPH_EXPORT qzResourceController : public qzGenericControllerInterface {
public:
  /// `engine` is not owned; at least one worker.
  qzResourceController(qzEngineInterface* engine, unsigned workerCount);
  ~qzResourceController() override;
  qzResourceController(const qzResourceController&) = delete;
  qzResourceController& operator=(const qzResourceController&) = delete;

  /// With statistics at level 3 the text of getStats is rewritten; then the
  /// clients read the engine state and requests are finalized.
  void updateController(qzGenericRenderingContext* context) override;
  void clearController() override;
  void newPipeline() override;

  /// Ignored while the scheduler thread runs.
  void startProcessing(const std::vector<qzResourceRequestClientInterface*>& clients);
  void endProcessing();
  /// The clients given to startProcessing, in order; not owned here.
  const std::vector<qzResourceRequestClientInterface*>& getClients() const { return mClients; }

  void pause();
  void resume();
  /// Drops every queued request; loading stays paused until resume.
  void flushResourceController();
  void setLoadingThreadCount(unsigned count);
  void setMaxThreadMemory(std::uint64_t bytes);
  void getThreadMemoryInfo(std::uint64_t& current, std::uint64_t& max);
  void getRequestCount(std::uint64_t& pending, std::uint64_t& working, std::uint64_t& finalize,
                       std::uint64_t& directFinalize, std::uint64_t& deferred);
  unsigned getMaxFinalizeRequestDurationPerFrame() const { return mMaxFinalizeMs; }
  void setMaxFinalizeRequestDurationPerFrame(unsigned milliseconds) { mMaxFinalizeMs = milliseconds; }
  qzRC_SchedulerThread& editRCSchedulerThread() { return mScheduler; }
  /// Requests pending, working or to finalize, or a build holding new ones;
  /// deferred requests do not count.
  bool isWorking() const;
  /// A controlled resource stays controlled (with a message on stdout).
  void setResourceUncontrolled(qzDynamicLoadingResource* resource);

private:
  qzEngineInterface* mEngine;
  qzHighResTimer mTimer;
  qzRC_SchedulerThread mScheduler;
  unsigned mMaxFinalizeMs = 10;
  std::vector<qzResourceRequestClientInterface*> mClients;
  bool mEnded = false;
};

} // namespace qz
