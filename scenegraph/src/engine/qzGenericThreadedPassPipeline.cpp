#include <qzSceneGraph/qzEngineClock.h>
#include <qzSceneGraph/qzGenericControllerInterface.h>
#include <qzSceneGraph/qzGenericPass.h>
#include <qzSceneGraph/qzGenericThreadedPassPipeline.h>

namespace qz {

qzGenericThreadedPassPipeline::qzGenericThreadedPassPipeline() = default;

qzGenericThreadedPassPipeline::~qzGenericThreadedPassPipeline() {
  if (!isFinished()) stop();
}

void qzGenericThreadedPassPipeline::draw(qzGenericRenderingContext* context, bool flag) {
  mMutex.lock();
  // After stop a new worker would end at once: the run would never finish
  // and a caller polling isPipelineFinished would wait for ever.
  if (!mRunning) {
    mMutex.unlock();
    return;
  }
  mContext = context;
  mDrawFlag = flag;
  mFinished = false;
  ++mDrawsRequested;
  mWakeUp.wakeAll();
  mMutex.unlock();
  if (isFinished()) startThread("qzGenericThreadedPassPipeline");
}

bool qzGenericThreadedPassPipeline::isPipelineFinished() {
  mMutex.lock();
  const bool finished = mFinished;
  mMutex.unlock();
  return finished;
}

float qzGenericThreadedPassPipeline::getElapsedTime() {
  mMutex.lock();
  const float timeMs = mLastRunTimeMs;
  mMutex.unlock();
  return timeMs;
}

void qzGenericThreadedPassPipeline::stop() {
  mMutex.lock();
  mRunning = false;
  mWakeUp.wakeAll();
  mMutex.unlock();
  waitThread(qzThread::kInfinite);
}

void qzGenericThreadedPassPipeline::run() {
  for (;;) {
    mMutex.lock();
    while (mRunning && mDrawsServed == mDrawsRequested) mWakeUp.wait(&mMutex);
    if (!mRunning) {
      mMutex.unlock();
      return;
    }
    mDrawsServed = mDrawsRequested;
    qzGenericRenderingContext* context = mContext;
    const bool flag = mDrawFlag;
    mMutex.unlock();

    qzEngineStopwatch timer;
    timer.start();
    if (Configuration* configuration = activeConfiguration()) {
      if (context) context->mConfigurationName = configuration->getName();
      if (configuration->isValid())
        for (qzGenericPass* pass : configuration->getPasses())
          if (pass && pass->isEnabled()) pass->runFrame(context, flag, false);
    }
    timer.stop();

    mMutex.lock();
    mLastRunTimeMs = float(timer.elapsedMs());
    mFinished = true;
    mMutex.unlock();
  }
}

} // namespace qz
