#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <cstdint>

namespace qz {

class qzSpatial;

/// The playback interface of an animation, as callers and listeners see it:
/// a range of frames (25 a second of controller time) played forward or
/// backward, paused, stopped, looped, sped up and positioned. The state is
/// derived: PLAYING while the controllers run, else STOPPED on the start
/// frame of the current direction (the last frame when reversed), else
/// PAUSED. The other values are only sent to listeners around a change.
class QZSCENEGRAPH_EXPORT qzAnimationInterface {
public:
  enum State : std::int32_t { STARTING = 0, PLAYING = 1, PAUSING = 2, PAUSED = 3, STOPPING = 4, STOPPED = 5 };

  virtual State state() const = 0;
  virtual unsigned frameCount() const { return mFrameCount; }
  virtual void play(unsigned first, unsigned last) = 0;
  virtual void play(unsigned last) = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void stop() = 0;
  virtual void gotoFrame(unsigned frame) = 0;
  /// As gotoFrame, with the speed factor and the direction applied.
  virtual void gotoTime(unsigned frame) = 0;
  virtual void setFirstFrame(unsigned frame) = 0;
  virtual void setLastFrame(unsigned frame) = 0;
  virtual void setSpeed(float speed) = 0;
  virtual void setReversed(bool reversed) = 0;
  virtual void setLoop(bool loop) = 0;
  virtual int getNbSpatialControlled() const = 0;

  qzSpatial* getSpatial() const { return mSpatial; }
  unsigned currentFrame() const { return mCurrentFrame; }
  unsigned firstFrame() const { return mFirstFrame; }
  unsigned lastFrame() const { return mLastFrame; }
  float speed() const { return mSpeed; }
  bool reversed() const { return mReversed; }
  bool loop() const { return mLoop; }

protected:
  qzAnimationInterface() = default;
  virtual ~qzAnimationInterface();

  qzSpatial* mSpatial = nullptr;
  std::uint32_t mCurrentFrame = 0;
  std::uint32_t mFrameCount = 0;
  std::uint32_t mFirstFrame = 0;
  std::uint32_t mLastFrame = 0;
  float mSpeed = 1.0f;
  bool mReversed = false;
  bool mLoop = false;

  friend class qzAnimationManager;
};

} // namespace qz
