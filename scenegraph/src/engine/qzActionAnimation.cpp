/*
 * Plays the key frame controllers found in a subtree on a common clock. initSpatial collects them
 * into entries, each with its own time and running flag, and startAnimation sets them running. For
 * each frame updateAnimationTimes moves the times on and marks the entries it moved, then
 * updateAnimation applies those times to the controllers. Positions passed in and out count in
 * hundred-thousandths of a controller's length, so 50000 is the middle.
 */
#include <qzSceneGraph/qzActionAnimation.h>

#include <qzSceneGraph/qzBaseGeometry.h>
#include <qzSceneGraph/qzEngineClock.h>
#include <qzSceneGraph/qzKeyframeController.h>
#include <qzSceneGraph/qzLightKeyFrameController.h>
#include <qzSceneGraph/qzMaterialKeyFrameController.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzSubtreeWalk.h>
#include <qzSceneGraph/qzTextureKeyFrameController.h>
#include <qzSceneGraph/qzTextureState.h>

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

bool isKeyFrameController(const qzController* controller) {
  return controller && (controller->IsDerived(qzKeyframeController::TYPE) ||
                        controller->IsDerived(qzMaterialKeyFrameController::TYPE) ||
                        controller->IsDerived(qzTextureKeyFrameController::TYPE) ||
                        controller->IsDerived(qzLightKeyFrameController::TYPE));
}

/// Takes whole lengths off a time past the length (a time equal to it
/// stays); a controller without length stays where it is.
double wrapTime(double time, double maxTime) {
  // Written with negated tests so that a NaN length or time also returns here. Negative times are
  // not wrapped.
  if (!(maxTime > 0.0) || !(time > maxTime)) return time;
  // With length 10, time 25 loses ceil(1.5) = 2 lengths and becomes 5, while 20 loses one and
  // stays at the end, 10. The next line catches a result that rounding left just above the length.
  time -= std::ceil(time / maxTime - 1.0) * maxTime;
  return time > maxTime ? time - maxTime : time;
}

} // namespace

qzActionAnimation::qzActionAnimation() { snapTime(); }

qzActionAnimation::~qzActionAnimation() = default;

void qzActionAnimation::clear() {
  mSpatials.clear();
  mEntries.clear();
}

void qzActionAnimation::snapTime() { mLastStepMs = qzEngineClock::NowMs(); }

void qzActionAnimation::append(qzSpatial* spatial, qzController* controller) {
  // Both lists grow together, so an index names a controller and its spatial. A spatial with
  // several controllers is listed once for each.
  mSpatials.emplace_back(spatial);
  tControllerEntry entry;
  entry.mController = controller;
  mEntries.push_back(std::move(entry));
}

void qzActionAnimation::addControllers(qzSpatial* spatial) {
  for (int i = 0; i < spatial->GetControllerQuantity(); ++i) {
    qzController* controller = spatial->GetController(i);
    if (isKeyFrameController(controller)) append(spatial, controller);
  }
}

// Material and texture controllers hang on the render states, not on the spatial, so they are
// gathered separately. There is no check for duplicates: a state shared by two geometries is
// entered for both.
void qzActionAnimation::initSpatialGlobalState(qzSpatial* spatial) {
  if (!spatial->IsDerived(qzBaseGeometry::TYPE)) return;
  const auto* geometry = static_cast<const qzBaseGeometry*>(spatial);
  if (const qzMaterialState* material = geometry->getMaterialState())
    for (int i = 0; i < material->GetControllerQuantity(); ++i) {
      qzController* controller = material->GetController(i);
      if (controller && controller->IsDerived(qzMaterialKeyFrameController::TYPE)) append(spatial, controller);
    }
  if (const qzTextureState* texture = geometry->getTextureState())
    for (int i = 0; i < texture->GetControllerQuantity(); ++i) {
      qzController* controller = texture->GetController(i);
      if (controller && controller->IsDerived(qzTextureKeyFrameController::TYPE)) append(spatial, controller);
    }
}

void qzActionAnimation::initSubtree(qzSpatial* root) {
  for (qzSubtreeWalk walk(root); qzSpatial* spatial = walk.next();) {
    addControllers(spatial);
    initSpatialGlobalState(spatial);
  }
}

void qzActionAnimation::initSpatial(qzSpatial* spatial) {
  // The value stays -1 when the subtree holds no key frame controller.
  mMaxAnimationTime = -1.0;
  clear();
  initSubtree(spatial);
  for (const tControllerEntry& entry : mEntries)
    mMaxAnimationTime = std::max(mMaxAnimationTime, entry.mController->mMaxTime);
  // The mode goes back to WRAP here, so another mode has to be set after this call.
  mType = WRAP;
  snapTime();
}

void qzActionAnimation::startAnimation() {
  for (tControllerEntry& entry : mEntries) entry.mRunning = true;
  mStarted = true;
}

int qzActionAnimation::stopAnimation() {
  mActionFinished = true;
  mStarted = false;
  if (mEntries.empty()) return 0;
  for (tControllerEntry& entry : mEntries) entry.mRunning = false;
  const tControllerEntry& first = mEntries.front();
  const double maxTime = first.mController->mMaxTime;
  // The answer is the first entry's position: 2.5 of 10 gives 25000. The times are kept, so
  // startAnimation goes on from where the entries stopped.
  return maxTime > 0.0 ? int(first.mTime / maxTime * 100000.0) : 0;
}

void qzActionAnimation::gotoAnimation(int position) {
  for (tControllerEntry& entry : mEntries) {
    // Speed factor and mode are left out here, unlike in gotoTime, and the running flags stay as
    // they are.
    entry.mTime = position * entry.mController->mMaxTime * 0.00001;
    entry.mController->Update(entry.mTime);
  }
}

void qzActionAnimation::gotoTime(int position) {
  for (tControllerEntry& entry : mEntries) {
    const double maxTime = entry.mController->mMaxTime;
    // Position 75000 at speed 2 on a length of 10 gives 15: WRAP turns that into 5 and FORWARD
    // stops at 10. BACKWARD works out (1 - 1.5) * 10 = -5 and stops at 0.
    double time = maxTime * position * 0.00001 * mSpeedFactor;
    switch (mType) {
    case WRAP:
      time = wrapTime(time, maxTime);
      break;
    case FORWARD:
      if (time > maxTime) {
        time = maxTime;
        entry.mRunning = false;
      } else {
        mActionFinished = false;
      }
      break;
    case BACKWARD:
      time = (1.0 - position * 0.00001 * mSpeedFactor) * maxTime;
      if (time <= 0.0) {
        time = 0.0;
        entry.mRunning = false;
      } else {
        mActionFinished = false;
      }
      break;
    }
    entry.mTime = time;
    entry.mController->Update(time);
  }
}

double qzActionAnimation::updateAnimationTimes(double limit) {
  if (mEntries.empty()) return -1.0;
  const double now = qzEngineClock::NowMs();
  // The clock counts milliseconds and controller times are in seconds; 40 ms at speed 2 is a step
  // of 0.08.
  const double step = (now - mLastStepMs) * mSpeedFactor / 1000.0;
  // Taken even when no entry is running, so time spent stopped does not arrive as one big step
  // later.
  mLastStepMs = now;
  mActionFinished = true;
  double result = -1.0;
  for (tControllerEntry& entry : mEntries) {
    if (!entry.mRunning) {
      entry.mUpdated = false;
      continue;
    }
    const double maxTime = entry.mController->mMaxTime;
    double time = entry.mTime;
    if (mType == WRAP) {
      time = wrapTime(time + step, maxTime);
    } else {
      // The limit is a fraction of the length: 0.1 on a length of 10 cuts a step of 3 down to 1.
      // WRAP ignores it.
      const double delta = std::min(limit * maxTime, step);
      if (delta == 0.0) {
        entry.mUpdated = false;
        continue;
      }
      if (mType == FORWARD) {
        time += delta;
        // Reaching the length exactly does not stop the entry, only passing it does; backwards,
        // reaching 0 is enough.
        if (time > maxTime) {
          time = maxTime;
          entry.mRunning = false;
        } else {
          mActionFinished = false;
        }
      } else {
        time -= delta;
        if (time <= 0.0) {
          time = 0.0;
          entry.mRunning = false;
        } else {
          mActionFinished = false;
        }
      }
    }
    entry.mUpdated = true;
    entry.mTime = time;
    // Later entries leave a position of 0 or more alone, so the answer normally comes from the
    // first entry moved. It stays -1 when none moved.
    if (result < 0.0) result = maxTime > 0.0 ? time / maxTime * 100000.0 : 0.0;
  }
  return result;
}

int qzActionAnimation::updateAnimation() {
  int count = 0;
  for (tControllerEntry& entry : mEntries)
    if (entry.mUpdated) {
      entry.mController->Update(entry.mTime);
      ++count;
    }
  return count;
}

bool qzActionAnimation::isAnimationActive() const {
  // The empty test is needed because all_of is true for an empty list. One entry that has reached
  // its end makes the answer false while others still run.
  return !mEntries.empty() &&
         std::all_of(mEntries.begin(), mEntries.end(), [](const tControllerEntry& entry) { return entry.mRunning; });
}

} // namespace qz
