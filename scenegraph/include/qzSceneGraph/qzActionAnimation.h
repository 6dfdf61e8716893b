#pragma once

#include <qzSceneGraph/qzController.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzSpatial.h>

#include <cstdint>
#include <vector>

namespace qz {

class qzNode;

/// The time base under an animation: the key-frame controllers of a
/// spatial, of its material and texture states and of its whole subtree
/// (depth-first, parent before children), one time per controller advanced
/// from the engine's clock and applied to the controllers.
///
/// Positions are exchanged in hundred-thousandths (100000 = the end) of a
/// controller's maximum time. Holds one reference on each spatial and each
/// collected controller, so a controller detached meanwhile stays valid.
/// GUI thread.
class QZSCENEGRAPH_EXPORT qzActionAnimation {
public:
  /// WRAP: times run forward and wrap at each maximum, never finishing;
  /// FORWARD: they stop at each maximum; BACKWARD: they run back to 0.
  enum State : std::int32_t { WRAP = 0, FORWARD = 1, BACKWARD = 2 };

  struct tControllerEntry {
    double mTime = 0.0;
    bool mRunning = false;
    bool mUpdated = false;
    qzPointer<qzController> mController;
  };

  qzActionAnimation();
  virtual ~qzActionAnimation();
  qzActionAnimation(const qzActionAnimation&) = delete;
  qzActionAnimation& operator=(const qzActionAnimation&) = delete;

  void setControlledSpatial(qzSpatial* spatial) { initSpatial(spatial); }
  /// Releases the spatials and entries; maximum time, type and clock stay.
  void clear();
  void changeAnimationType(State type) { mType = type; }
  State getAnimationType() const { return mType; }
  void setSpeedFactor(float factor) { mSpeedFactor = factor; }
  /// The largest maximum time collected, -1 without controllers.
  double getMaxAnimationTime() const { return mMaxAnimationTime; }
  int getNbSpatialControlled() const { return int(mEntries.size()); }
  /// The spatial carrying each entry's controller, in entry order.
  const std::vector<qzPointer<qzSpatial>>& getSpatialControlled() const { return mSpatials; }
  const std::vector<tControllerEntry>& getEntries() const { return mEntries; }

  void startAnimation();
  /// Stops every entry; the first entry's position, 0 without entries.
  int stopAnimation();
  /// Every entry to the position, applied.
  void gotoAnimation(int position);
  /// Every entry to the position scaled by the speed factor, by the type's
  /// rule (wrapped, or stopped at the end it passes).
  void gotoTime(int position);
  /// Advances the running entries by the time elapsed since the last step,
  /// FORWARD and BACKWARD no further than `limit` (the fraction of the range
  /// left); the first moved entry's position, or -1.
  double updateAnimationTimes(double limit);
  /// Applies the entries moved in the last step; how many.
  int updateAnimation();
  /// At least one entry and all running.
  bool isAnimationActive() const;
  bool isActionFinished() const { return mActionFinished; }
  /// Set by startAnimation, cleared by stopAnimation.
  bool isStarted() const { return mStarted; }

private:
  void initSpatial(qzSpatial* spatial);
  void initSubtree(qzSpatial* root);
  void initSpatialGlobalState(qzSpatial* spatial);
  void addControllers(qzSpatial* spatial);
  void append(qzSpatial* spatial, qzController* controller);
  void snapTime();

  std::vector<qzPointer<qzSpatial>> mSpatials;
  std::vector<tControllerEntry> mEntries;
  double mLastStepMs = 0.0;
  double mSpeedFactor = 1.0;
  State mType = WRAP;
  double mMaxAnimationTime = -1.0;
  bool mActionFinished = true;
  bool mStarted = false;
};

} // namespace qz
