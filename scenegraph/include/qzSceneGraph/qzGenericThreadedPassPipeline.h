#pragma once

#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <qzSystem/qzMutex.h>
#include <qzSystem/qzThread.h>
#include <qzSystem/qzWaitCondition.h>

#include <cstdint>

namespace qz {

/// A pass pipeline that runs its active configuration on a worker of its
/// own: `draw` hands over the context and returns at once, the worker runs
/// the enabled passes (no statistics, never in detailed mode) and sleeps
/// until the next `draw`.
///
/// The caller must not touch configurations or passes, nor draw again,
/// before `isPipelineFinished` answers true. `stop` is final (a later `draw`
/// does nothing and the pipeline stays finished); the destructor
/// stops and joins a worker that is still there.
class QZSCENEGRAPH_EXPORT qzGenericThreadedPassPipeline : public qzGenericPassPipeline, public qzThread {
public:
  qzGenericThreadedPassPipeline();
  ~qzGenericThreadedPassPipeline() override;

  void draw(qzGenericRenderingContext* context, bool flag) override;
  bool isPipelineFinished();
  /// Milliseconds of the last run.
  float getElapsedTime();
  /// Ends the worker and waits for it.
  void stop();

protected:
  void run() override;

private:
  qzMutex mMutex;
  qzWaitCondition mWakeUp;
  qzGenericRenderingContext* mContext = nullptr;
  float mLastRunTimeMs = 0.0f;
  bool mRunning = true;
  bool mFinished = true;
  bool mDrawFlag = false;
  // Draws asked and draws served: the worker runs only when they differ,
  // so a spurious wake-up runs nothing.
  std::uint64_t mDrawsRequested = 0;
  std::uint64_t mDrawsServed = 0;
};

} // namespace qz
