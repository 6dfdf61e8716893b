#pragma once

#include <qzGlView/qzGlViewExport.h>

#include <qzSceneGraph/qzAnimationManager.h>
#include <qzSceneGraph/qzCoreGPUPickingListener.h>

#include <QObject>

namespace qz {

/// Turns the engine's picking callback into a Qt signal. The arguments are
/// passed on unchanged and not kept. Runs on the calling thread; the signal
/// is delivered as its connections say (its types are registered, so queued
/// connections carry them too).
class QZGLVIEW_EXPORT qzPickingListener : public QObject, public qzCoreGPUPickingListener {
  Q_OBJECT
public:
  explicit qzPickingListener(QObject* parent = nullptr);
  ~qzPickingListener() override;

  void onObjectPicked(const tPickedObjects& objects, int x, int y, void* userData) override;

signals:
  void objectPickedSignal(const qz::qzCoreGPUPickingListener::qzPickedVector& pObject, int pX, int pY,
                          void* pUserData);
};

/// Turns the engine's animation callbacks into Qt signals.
class QZGLVIEW_EXPORT qzAnimationListener : public QObject, public qzCoreAnimationListener {
  Q_OBJECT
public:
  explicit qzAnimationListener(QObject* parent = nullptr);
  ~qzAnimationListener() override;

  void animationStateChanged(qz::qzAnimationInterface::State state, qz::qzAnimationInterface* animation) override;
  void frameChanged(unsigned int frameIndex, qz::qzAnimationInterface* animation) override;

signals:
  void animationStateChangedSignal(int pState, qz::qzAnimationInterface* pAnimation);
  void frameChangedSignal(uint pFrameIndex, qz::qzAnimationInterface* pAnimation);
};

} // namespace qz

Q_DECLARE_METATYPE(qz::qzCoreGPUPickingListener::qzPickedVector)
Q_DECLARE_METATYPE(qz::qzAnimationInterface*)
