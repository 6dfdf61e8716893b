/*
 * Owns one animation per spatial, steps them all once per update and passes their state and frame
 * changes on to the listeners. Animations call back into the manager while they are being stepped,
 * so listeners may create or destroy animations in the middle of a step. The step therefore works
 * on a copy of the list, and destroyed animations are set aside until the outermost step is over.
 * The static searches at the end look for controllers in the scene itself and use none of this
 * state.
 */
#include <qzSceneGraph/qzAnimationManager.h>

#include <qzSceneGraph/qzAnimation.h>
#include <qzSceneGraph/qzController.h>
#include <qzSceneGraph/qzKeyframeController.h>
#include <qzSceneGraph/qzMaterialKeyFrameController.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzSpatial.h>
#include <qzSceneGraph/qzSubtreeWalk.h>

#include "qzControllerStatistics.h"

#include <algorithm>

namespace qz {

qzCoreAnimationListener::~qzCoreAnimationListener() = default;
void qzCoreAnimationListener::animationStateChanged(qzAnimationInterface::State, qzAnimationInterface*) {}
void qzCoreAnimationListener::frameChanged(unsigned, qzAnimationInterface*) {}

qzAnimationManager::qzAnimationManager(qzEngineInterface* engine) : mEngine(engine) {}

qzAnimationManager::qzAnimationManager(const qzAnimationManager& other)
    : qzGenericControllerInterface(other), mEngine(other.mEngine) {
  copyFrom(other);
}

// The self-check is needed because clearController would empty the very map that copyFrom reads.
// Clearing first also retires the old animations before new ones are made for the same spatials.
qzAnimationManager& qzAnimationManager::operator=(const qzAnimationManager& other) {
  if (this == &other) return *this;
  clearController();
  qzGenericControllerInterface::operator=(other);
  mEngine = other.mEngine;
  copyFrom(other);
  return *this;
}

void qzAnimationManager::copyFrom(const qzAnimationManager& other) {
  // Animations belong to one manager each: a copy makes its own for the
  // same spatials, so that neither deletes the other's.
  mListeners = other.mListeners;
  for (const auto& entry : other.mAnimations) getOrCreateAnimation(entry.first);
}

qzAnimationManager::~qzAnimationManager() { clearController(); }

// Looks before it allocates, since emplace on a key already present would drop the pointer and
// leak the new animation.
qzAnimationInterface* qzAnimationManager::getOrCreateAnimation(qzSpatial* spatial) {
  auto it = mAnimations.find(spatial);
  if (it == mAnimations.end()) it = mAnimations.emplace(spatial, new qzAnimation(spatial, this)).first;
  return it->second;
}

qzAnimationInterface* qzAnimationManager::getAnimation(qzSpatial* spatial) const {
  const auto it = mAnimations.find(spatial);
  return it == mAnimations.end() ? nullptr : it->second;
}

// The animation is stopped while still in the map, so a listener told of the stop can still find
// it through getAnimation.
void qzAnimationManager::destroyAnimation(qzSpatial* spatial) {
  const auto it = mAnimations.find(spatial);
  if (it == mAnimations.end()) return;
  qzAnimationInterface* animation = it->second;
  animation->stop();
  mAnimations.erase(it);
  retire(animation);
}

void qzAnimationManager::retire(qzAnimationInterface* animation) {
  // A listener told during a step may destroy animations the step is still
  // to reach: they are kept until the step ends and skipped by it.
  if (mStepping > 0)
    mRetired.push_back(animation);
  else
    delete animation;
}

bool qzAnimationManager::isRetired(const qzAnimationInterface* animation) const {
  return std::find(mRetired.begin(), mRetired.end(), animation) != mRetired.end();
}

void qzAnimationManager::getAllAnimations(std::vector<qzAnimationInterface*>& animations) const {
  animations.clear();
  animations.reserve(mAnimations.size());
  for (const auto& entry : mAnimations) animations.push_back(entry.second);
}

void qzAnimationManager::installListener(qzCoreAnimationListener* listener) { mListeners.push_back(listener); }

// Takes out one entry only: a listener installed twice has to be removed twice.
bool qzAnimationManager::removeListener(qzCoreAnimationListener* listener) {
  const auto it = std::find(mListeners.begin(), mListeners.end(), listener);
  if (it == mListeners.end()) return false;
  mListeners.erase(it);
  return true;
}

template <class Call> void qzAnimationManager::tellListeners(const Call& call) {
  // Listeners may install or remove listeners while they are told: the
  // ones present at the start are told in turn, except those removed before
  // their turn (they may be gone already); new ones hear the next change.
  const std::vector<qzCoreAnimationListener*> listeners = mListeners;
  for (qzCoreAnimationListener* listener : listeners)
    if (std::find(mListeners.begin(), mListeners.end(), listener) != mListeners.end()) call(*listener);
}

void qzAnimationManager::animationStateChanged(qzAnimationInterface::State state, qzAnimationInterface* animation) {
  tellListeners([&](qzCoreAnimationListener& listener) { listener.animationStateChanged(state, animation); });
}

void qzAnimationManager::frameChanged(unsigned frame, qzAnimationInterface* animation) {
  tellListeners([&](qzCoreAnimationListener& listener) { listener.frameChanged(frame, animation); });
}

// Runs in passes over all animations: every time is moved on before the first update is applied,
// and frames are reported only after every endUpdate, so a listener hears of frames once the whole
// set has moved.
void qzAnimationManager::updateController(qzGenericRenderingContext*) {
  impl::qzControllerStatistics statistics(mEngine);
  std::vector<qzAnimation*> animations;
  animations.reserve(mAnimations.size());
  for (const auto& entry : mAnimations) animations.push_back(static_cast<qzAnimation*>(entry.second));
  // A counter, not a flag: if a listener starts another step from within this one, the inner step
  // must not delete animations the outer one still has in its list.
  ++mStepping;
  for (qzAnimation* animation : animations) animation->updateAnimationTimes();
  for (qzAnimation* animation : animations) {
    const int updated = animation->updateAnimation();
    if (updated > 0 && statistics.isOn()) {
      const qzSpatial* spatial = animation->getSpatial();
      statistics.add(spatial ? spatial->GetName() : std::string(), " [Anim:", updated, "],");
    }
  }
  // Checked at each turn, not once beforehand, because any endUpdate may tell a listener that
  // destroys an animation further down the list.
  for (qzAnimation* animation : animations)
    if (!isRetired(animation)) animation->endUpdate();
  for (qzAnimation* animation : animations)
    if (!isRetired(animation)) animation->triggerFrameChanged();
  if (--mStepping == 0) {
    for (qzAnimationInterface* animation : mRetired) delete animation;
    mRetired.clear();
  }
  statistics.finish(mStats);
}

// The swap empties the map before anything is deleted, so no lookup can return an animation on its
// way out. Unlike destroyAnimation this does not call stop(), so listeners hear nothing.
void qzAnimationManager::clearController() {
  std::map<qzSpatial*, qzAnimationInterface*> animations;
  animations.swap(mAnimations);
  for (const auto& entry : animations) retire(entry.second);
}

// Searches upwards, because a key-frame controller on an ancestor moves the spatial too. Whether
// the controller is running does not matter here.
bool qzAnimationManager::hasAnimation(const qzSpatial* spatial) {
  for (; spatial; spatial = spatial->getParent())
    for (int i = 0; i < spatial->GetControllerQuantity(); ++i) {
      const qzController* controller = spatial->GetController(i);
      if (controller && (controller->IsDerived(qzKeyframeController::TYPE) ||
                         controller->IsDerived(qzMaterialKeyFrameController::TYPE)))
        return true;
    }
  return false;
}

// Counts an active controller of any type, not just the key-frame ones that hasAnimation looks
// for.
bool qzAnimationManager::hasAnimationPlaying(const qzSpatial* spatial) {
  for (; spatial; spatial = spatial->getParent())
    for (int i = 0; i < spatial->GetControllerQuantity(); ++i) {
      const qzController* controller = spatial->GetController(i);
      if (controller && controller->mActive) return true;
    }
  return false;
}

// Yields the topmost animated spatials: once one is found its children are skipped, and the break
// keeps a spatial with several key-frame controllers from being listed twice.
void qzAnimationManager::searchRealAnimatedNodes(qzSpatial* root, std::vector<qzSpatial*>& out) {
  for (qzSubtreeWalk walk(root); qzSpatial* spatial = walk.next();)
    for (int i = 0; i < spatial->GetControllerQuantity(); ++i) {
      const qzController* controller = spatial->GetController(i);
      if (controller && controller->IsDerived(qzKeyframeController::TYPE)) {
        out.push_back(spatial);
        walk.skipChildren();
        break;
      }
    }
}

} // namespace qz
