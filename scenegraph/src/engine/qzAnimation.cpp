/*
 * Plays the key-frame animation of one spatial over a range of frames and can replace its
 * controllers with those of an animation file. The manager drives each step in a fixed order:
 * updateAnimationTimes stores the progress, updateAnimation applies it, endUpdate turns it into
 * the current frame and handles the end of the range, and triggerFrameChanged reports that frame.
 * Frames are converted to positions from 0 to 100000 for the action animation that does the work.
 * Loading collects all controller changes in a plan first and touches the scene only after the
 * trees have been gone through.
 */
#include <qzSceneGraph/qzAnimation.h>

#include <qzSceneGraph/qzActionAnimation.h>
#include <qzSceneGraph/qzAnimationManager.h>
#include <qzSceneGraph/qzCollectObjectsOfType.h>
#include <qzSceneGraph/qzController.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzNode.h>

#include <qzSystem/qzVariant.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qz {

namespace {

constexpr double kFramesPerSecond = 25.0;

/// The controllers each spatial is to carry once an animation file applies:
/// built whole before the scene is touched, so that a failed match leaves
/// the scene as it was.
class ControllerPlan {
public:
  /// The spatial's list, starting from its present controllers.
  std::vector<qzPointer<qzController>>& of(qzSpatial* spatial) {
    // The map stores an index, not a pointer, because mLists may move its entries as it grows. For
    // the same reason the returned reference holds only until of() is called for a spatial not yet
    // listed.
    const auto [it, inserted] = mIndex.emplace(spatial, mLists.size());
    if (inserted) {
      mLists.emplace_back(spatial, std::vector<qzPointer<qzController>>());
      for (int i = 0; i < spatial->GetControllerQuantity(); ++i)
        if (qzController* controller = spatial->GetController(i)) mLists.back().second.emplace_back(controller);
    }
    return mLists[it->second].second;
  }
  // Going through of() leaves an entry with an empty list, and it is this entry that makes apply()
  // strip the spatial.
  void detachAll(qzSpatial* spatial) { of(spatial).clear(); }
  // Clones are held by qzPointer in the plan, so an abandoned plan lets go of them. A clone that
  // is no controller never enters the list and is deleted here.
  void attachClonesOf(const qzObject& source, qzSpatial* target) {
    auto& list = of(target);
    for (int i = 0; i < source.GetControllerQuantity(); ++i) {
      const qzController* controller = source.GetController(i);
      if (!controller) continue;
      qzRttiInterface* clone = nullptr;
      if (controller->Clone(clone) && clone && clone->IsDerived(qzController::TYPE))
        list.emplace_back(static_cast<qzController*>(clone));
      else if (clone)
        delete clone;
    }
  }
  // The lists hold references of their own, so a controller that is to stay survives
  // DetachAllControllers and can be attached again.
  void apply() {
    for (auto& [spatial, list] : mLists) {
      spatial->DetachAllControllers();
      for (const qzPointer<qzController>& controller : list) spatial->AttachController(controller);
    }
  }

private:
  std::map<qzSpatial*, std::size_t> mIndex;
  std::vector<std::pair<qzSpatial*, std::vector<qzPointer<qzController>>>> mLists;
};

} // namespace

struct qzAnimation::Private {
  qzAnimationManager* mManager;
  qzActionAnimation mActionAnimation;
  // Position reached in the current step, from 0 to 100000. A negative value means there is
  // nothing to report, and endUpdate and triggerFrameChanged then do nothing.
  float mProgress = -1.0f;
  /// File children matched already; each is used once per load.
  std::set<const qzSpatial*> mAppliedFileNodes;
  // Not owned: points to the local plan of loadAnimationFromFile while applyFileAnimation runs,
  // and is null otherwise.
  ControllerPlan* mPlan = nullptr;
};

qzAnimationInterface::~qzAnimationInterface() = default;

qzAnimation::qzAnimation(qzSpatial* spatial, qzAnimationManager* manager) : d(std::make_unique<Private>()) {
  d->mManager = manager;
  d->mActionAnimation.setSpeedFactor(1.0f);
  mSpatial = spatial;
  d->mActionAnimation.setControlledSpatial(spatial);
  d->mActionAnimation.changeAnimationType(qzActionAnimation::FORWARD);
  takeFrameCount();
}

// Stops the action animation directly instead of through stop(), so listeners are not called with
// an animation that is being destroyed.
qzAnimation::~qzAnimation() {
  if (d->mActionAnimation.isAnimationActive()) d->mActionAnimation.stopAnimation();
}

// Rounds to the nearest whole frame: 1.99 s gives 49.75, plus 0.5 and floored is 50 frames. The
// last frame is set back to the full length, so a shorter range has to be set again afterwards.
void qzAnimation::takeFrameCount() {
  // Without key-frame controllers the longest time is -1: no frames.
  const double frames = std::floor(d->mActionAnimation.getMaxAnimationTime() * kFramesPerSecond + 0.5);
  // A length read from a file can give more frames than the count holds.
  constexpr double most = double(std::numeric_limits<std::uint32_t>::max());
  mFrameCount = frames > 0.0 ? (frames < most ? std::uint32_t(frames) : std::numeric_limits<std::uint32_t>::max()) : 0u;
  mLastFrame = mFrameCount;
}

void qzAnimation::notify(State state) {
  if (d->mManager) d->mManager->animationStateChanged(state, this);
}

// Frame 25 of 50 gives 50000. Without frames the position is 0, which also avoids the division by
// zero.
int qzAnimation::positionOf(unsigned frame) const {
  if (mFrameCount == 0) return 0;
  // A frame far past the last would pass the int range: the farthest
  // position stands for it.
  const float position = float(frame) * 100000.0f / float(mFrameCount);
  return position < float(std::numeric_limits<int>::max()) ? int(position) : std::numeric_limits<int>::max();
}

// Derived on each call, not stored: an inactive animation counts as stopped when it rests on the
// frame its direction starts from, and as paused elsewhere.
qzAnimationInterface::State qzAnimation::state() const {
  if (d->mActionAnimation.isAnimationActive()) return PLAYING;
  return mCurrentFrame == (mReversed ? mLastFrame : mFirstFrame) ? STOPPED : PAUSED;
}

void qzAnimation::play(unsigned first, unsigned last) {
  setFirstFrame(first);
  setLastFrame(last);
  play();
}

void qzAnimation::play(unsigned last) {
  setLastFrame(last);
  play();
}

void qzAnimation::play() {
  if (state() == PLAYING) return;
  notify(STARTING);
  if (mReversed && mCurrentFrame == mFirstFrame) mCurrentFrame = mLastFrame;
  d->mActionAnimation.changeAnimationType(mReversed ? qzActionAnimation::BACKWARD : qzActionAnimation::FORWARD);
  // A frame inside the range is resumed, one on its edge or outside starts afresh. With a forward
  // range of 10 to 40, frame 25 continues from 25, while 40 or 50 goes back to 10.
  if (mCurrentFrame <= mFirstFrame || mCurrentFrame >= mLastFrame) mCurrentFrame = mReversed ? mLastFrame : mFirstFrame;
  d->mActionAnimation.gotoAnimation(positionOf(mCurrentFrame));
  d->mActionAnimation.startAnimation();
  notify(PLAYING);
}

// Leaves mCurrentFrame alone, which is what lets a later play() go on from the same place.
void qzAnimation::pause() {
  notify(PAUSING);
  d->mActionAnimation.stopAnimation();
  notify(PAUSED);
}

void qzAnimation::stop() {
  notify(STOPPING);
  d->mActionAnimation.stopAnimation();
  gotoFrame(mFirstFrame);
  setFirstFrame(mFirstFrame);
  setLastFrame(mLastFrame);
  notify(STOPPED);
}

// Shared body of gotoFrame and gotoTime, which differ only in the action animation method passed
// in. play() calls gotoAnimation itself and not this method, so starting from here does not
// recurse.
void qzAnimation::moveTo(unsigned frame, void (qzActionAnimation::*move)(int)) {
  // A stopped animation is started and paused first, so that listeners
  // see it leave the stopped state.
  if (state() == STOPPED) {
    play();
    pause();
  }
  (d->mActionAnimation.*move)(positionOf(frame));
  // While playing, the frame is left to the next step, where updated() derives it from the
  // progress.
  if (state() != PLAYING) mCurrentFrame = frame;
}

void qzAnimation::gotoFrame(unsigned frame) { moveTo(frame, &qzActionAnimation::gotoAnimation); }

void qzAnimation::gotoTime(unsigned frame) { moveTo(frame, &qzActionAnimation::gotoTime); }

// Only a running animation is pulled into the new range at once; otherwise play() checks the frame
// against the range when it starts.
void qzAnimation::setFirstFrame(unsigned frame) {
  mFirstFrame = frame;
  if (state() == PLAYING && mCurrentFrame < frame) gotoFrame(frame);
}

void qzAnimation::setLastFrame(unsigned frame) {
  mLastFrame = frame;
  if (state() == PLAYING && mCurrentFrame > frame) gotoFrame(frame);
}

void qzAnimation::setSpeed(float speed) {
  d->mActionAnimation.setSpeedFactor(speed);
  mSpeed = speed;
}

void qzAnimation::setReversed(bool reversed) {
  if (reversed == mReversed) return;
  d->mActionAnimation.changeAnimationType(reversed ? qzActionAnimation::BACKWARD : qzActionAnimation::FORWARD);
  mReversed = reversed;
}

void qzAnimation::setLoop(bool loop) { mLoop = loop; }

int qzAnimation::getNbSpatialControlled() const { return d->mActionAnimation.getNbSpatialControlled(); }

// The limit is the share of the whole animation still ahead in the playing direction: at frame 30
// of 50 with last frame 40 it is 10 / 50 = 0.2. The subtraction is done in double because unsigned
// frames would wrap when the current one is already past the end; such a case gives 0.
void qzAnimation::updateAnimationTimes() {
  double limit = 0.0;
  if (mFrameCount > 0) {
    const double ahead = mReversed ? double(mCurrentFrame) - double(mFirstFrame)
                                   : double(mLastFrame) - double(mCurrentFrame);
    limit = std::max(ahead, 0.0) / double(mFrameCount);
  }
  d->mProgress = float(d->mActionAnimation.updateAnimationTimes(limit));
}

int qzAnimation::updateAnimation() { return d->mActionAnimation.updateAnimation(); }

void qzAnimation::endUpdate() {
  if (d->mProgress >= 0.0f) updated(d->mProgress);
}

void qzAnimation::triggerFrameChanged() {
  if (d->mProgress >= 0.0f && d->mManager) d->mManager->frameChanged(mCurrentFrame, this);
}

// Rounds in the playing direction, so that the end frame is reached and not missed by a fraction:
// with 50 frames, a forward progress of 99000 is 49.5 and becomes 50. The early returns leave the
// code below to the end of the range.
void qzAnimation::updated(float progress) {
  const float frame = float(mFrameCount) * (progress / 100000.0f);
  if (mReversed) {
    mCurrentFrame = std::max(std::uint32_t(std::floor(frame)), mFirstFrame);
    if (mCurrentFrame > mFirstFrame) return;
  } else {
    mCurrentFrame = std::min(std::uint32_t(std::ceil(frame)), mLastFrame);
    if (mCurrentFrame < mLastFrame) return;
  }
  if (mLoop) {
    // Looping goes through the full stop and start, so listeners hear of each new pass.
    stop();
    play();
  } else {
    pause();
  }
}

bool qzAnimation::loadAnimationFromFile(const std::string& path) {
  d->mAppliedFileNodes.clear();
  if (!mSpatial || !qzIoManager::exists()) return false;
  qzPointer<qzObject> loaded;
  if (!qzIoManager::edit().editMeshManager().loadMesh(loaded, path, nullptr, qzVariant::qzVariantMapImpl()))
    return false;
  if (!loaded || !loaded->IsDerived(qzNode::TYPE)) return false;
  auto* fileRoot = static_cast<qzNode*>(loaded.get());
  if (fileRoot->getNbChildren() < 1) return false;
  qzSpatial* carrier = fileRoot->getChild(0);
  if (!carrier) return false;

  ControllerPlan plan;
  if (!mSpatial->isIgnored()) {
    // The subtree without its ignored parts, parent before children.
    std::vector<qzSpatial*> subtree;
    CollectOptions<qzSpatial> options{subtree, false, true};
    collectObjectsOfType(mSpatial, options, nullptr);
    for (qzSpatial* spatial : subtree) plan.detachAll(spatial);
  }
  // A first child named "root" stands for the controlled spatial itself: its controllers replace
  // those of mSpatial, even where an ignored mSpatial skipped the block above.
  if (carrier->GetName() == "root") {
    plan.detachAll(mSpatial);
    plan.attachClonesOf(*carrier, mSpatial);
  }
  if (!carrier->IsDerived(qzNode::TYPE) || !mSpatial->IsDerived(qzNode::TYPE)) return false;
  d->mPlan = &plan;
  const bool matched = applyFileAnimation(static_cast<qzNode*>(carrier), static_cast<qzNode*>(mSpatial));
  d->mPlan = nullptr;
  if (!matched) return false;

  plan.apply();
  // Comes after apply(), so that the frame count is taken from the new controllers. The direction
  // set here does not last: play() sets it again from mReversed.
  d->mActionAnimation.setControlledSpatial(mSpatial);
  d->mActionAnimation.changeAnimationType(qzActionAnimation::FORWARD);
  takeFrameCount();
  return true;
}

bool qzAnimation::applyFileAnimation(qzNode* fileNode, qzNode* target) {
  if (!fileNode || !target || !d->mPlan) return false;
  // The two trees side by side, matched level by level; a matched pair of
  // nodes is gone through before the next child of its parents, on a stack
  // of our own.
  struct Level {
    qzNode* file;
    qzNode* target;
    int next;
  };
  std::vector<Level> levels{{fileNode, target, 0}};
  while (!levels.empty()) {
    // This reference ends with the push_back below, which may move the levels, so nothing may use
    // it after that.
    Level& level = levels.back();
    if (level.next >= level.target->getNbChildren()) {
      levels.pop_back();
      continue;
    }
    const qzNode* file = level.file;
    const int siblings = level.target->getNbChildren();
    qzSpatial* child = level.target->getChild(level.next++);
    if (!child) continue;
    for (int f = 0; f < file->getNbChildren(); ++f) {
      qzSpatial* fileChild = file->getChild(f);
      if (!fileChild || d->mAppliedFileNodes.count(fileChild) != 0) continue;
      // The file's name need only occur within the scene's name: "Arm" matches "Arm_01", but not
      // the other way round. The first unused file child that fits wins, so the order of the
      // children matters.
      if (child->GetName().find(fileChild->GetName()) == std::string::npos) continue;
      // A geometry takes a file child's controllers only when it is its parent's sole child.
      if (child->IsDerived(qzGeometry::TYPE) && siblings > 1) continue;
      // The clones share the file's key arrays, which outlive the file.
      d->mPlan->attachClonesOf(*fileChild, child);
      d->mAppliedFileNodes.insert(fileChild);
      if (fileChild->IsDerived(qzNode::TYPE) && child->IsDerived(qzNode::TYPE))
        levels.push_back({static_cast<qzNode*>(fileChild), static_cast<qzNode*>(child), 0});
      break;
    }
  }
  return true;
}

} // namespace qz
