#pragma once

#include <qzSceneGraph/qzAnimationInterface.h>
#include <qzSceneGraph/qzGenericControllerInterface.h>

#include <map>
#include <vector>

namespace qz {

class qzEngineInterface;

/// What an animation tells: its state changes and, after each step in which
/// a controller moved, its current frame. Both do nothing by default.
class QZSCENEGRAPH_EXPORT qzCoreAnimationListener {
public:
  virtual ~qzCoreAnimationListener();
  virtual void animationStateChanged(qzAnimationInterface::State state, qzAnimationInterface* animation);
  virtual void frameChanged(unsigned frame, qzAnimationInterface* animation);

protected:
  qzCoreAnimationListener() = default;
};

/// The animations of one engine, at most one per spatial, created on
/// demand and owned here. Updated by the engine once per frame, it steps
/// every animation in four passes (times, controllers, end of range, frame
/// notifications) and forwards the notifications to its listeners (not
/// owned, in installation order). A copy gets animations of its own for the
/// same spatials. GUI thread.
class QZSCENEGRAPH_EXPORT qzAnimationManager : public qzGenericControllerInterface {
public:
  explicit qzAnimationManager(qzEngineInterface* engine);
  qzAnimationManager(const qzAnimationManager& other);
  qzAnimationManager& operator=(const qzAnimationManager& other);
  ~qzAnimationManager() override;

  qzAnimationInterface* getOrCreateAnimation(qzSpatial* spatial);
  qzAnimationInterface* getAnimation(qzSpatial* spatial) const;
  /// Stops and deletes the spatial's animation, if any.
  void destroyAnimation(qzSpatial* spatial);
  /// In the order of the spatials' addresses.
  void getAllAnimations(std::vector<qzAnimationInterface*>& animations) const;

  void installListener(qzCoreAnimationListener* listener);
  /// Removes the first occurrence; false when absent.
  bool removeListener(qzCoreAnimationListener* listener);
  void animationStateChanged(qzAnimationInterface::State state, qzAnimationInterface* animation);
  void frameChanged(unsigned frame, qzAnimationInterface* animation);

  qzEngineInterface* getEngine() const { return mEngine; }

  void updateController(qzGenericRenderingContext* context) override;
  /// Deletes every animation; listeners stay.
  void clearController() override;

  /// The spatial or an ancestor carries a transform or material key-frame
  /// controller.
  static bool hasAnimation(const qzSpatial* spatial);
  /// The spatial or an ancestor carries an active controller of any kind.
  static bool hasAnimationPlaying(const qzSpatial* spatial);

private:
  static void searchRealAnimatedNodes(qzSpatial* spatial, std::vector<qzSpatial*>& out);
  void copyFrom(const qzAnimationManager& other);

  std::map<qzSpatial*, qzAnimationInterface*> mAnimations;
  std::vector<qzCoreAnimationListener*> mListeners;
  qzEngineInterface* mEngine;
};

} // namespace qz
