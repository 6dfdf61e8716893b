/*
 * Lets Qt code follow engine animations through connections: each override inherited from the core
 * listener has a matching signal, which carries the state as a plain int.
 */
#pragma once

#include <qzGlView/qzGlViewExport.h>

#include <qzSceneGraph/qzAnimationManager.h>

#include <QObject>

namespace qz {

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

// Stays at global scope because the macro specialises a Qt template; it lets QVariant hold the
// pointer.
Q_DECLARE_METATYPE(qz::qzAnimationInterface*)
