#pragma once

#include <qzSceneGraph/qzAnimationInterface.h>

#include <memory>
#include <string>

namespace qz {

class qzActionAnimation;
class qzAnimationManager;
class qzNode;

/// The animation of one spatial, owned and driven by its manager: the
/// key-frame controllers under the spatial played as frames 0 .. frame
/// count (the longest controller's time x 25, rounded). A spatial without
/// key-frame controllers has 0 frames, first = last = 0; play still
/// notifies, but nothing runs.
///
/// loadAnimationFromFile replaces the subtree's controllers by clones of
/// those of an animation file, matched by name; the subtree is changed only
/// when the whole match succeeds. Listeners hear of state and frame changes
/// through the manager, synchronously. GUI thread.
class QZSCENEGRAPH_EXPORT qzAnimation : public qzAnimationInterface {
public:
  State state() const override;
  void play(unsigned first, unsigned last) override;
  void play(unsigned last) override;
  void play() override;
  void pause() override;
  void stop() override;
  void gotoFrame(unsigned frame) override;
  void gotoTime(unsigned frame) override;
  void setFirstFrame(unsigned frame) override;
  void setLastFrame(unsigned frame) override;
  void setSpeed(float speed) override;
  void setReversed(bool reversed) override;
  void setLoop(bool loop) override;
  int getNbSpatialControlled() const override;

  /// Any scene file the mesh manager reads; its first top-level child
  /// carries the animation ("root": for the animated spatial itself; a
  /// node: its children matched to the spatial's children by name).
  bool loadAnimationFromFile(const std::string& path);

protected:
  qzAnimation(qzSpatial* spatial, qzAnimationManager* manager);
  ~qzAnimation() override;

  void updateAnimationTimes();
  int updateAnimation();
  void endUpdate();
  void triggerFrameChanged();
  void updated(float progress);
  bool applyFileAnimation(qzNode* fileNode, qzNode* target);

private:
  struct Private;
  std::unique_ptr<Private> d;

  void notify(State state);
  int positionOf(unsigned frame) const;
  void takeFrameCount();
  void moveTo(unsigned frame, void (qzActionAnimation::*move)(int));

  friend class qzAnimationManager;
};

} // namespace qz
