#pragma once

#include <KalViewer/KalViewerExport.h>

#include <KalKernel/kalAction.h>

namespace kal {

class qzDMIApplication;

// The viewer's four built-in actions. Each applies its state to the kernel
// when triggered and then shows a status line as its text; the state lives
// in the QAction (checked flag, or integer data). Created by the viewer
// application, which registers and owns them. GUI thread.

/// What the four share: the application (not owned), the project flag and
/// a reset to the action's default state text.
class KALVIEWER_EXPORT kalBuiltInAction : public kalAction {
  Q_OBJECT
public:
  kalBuiltInAction(const QString& standardName, const QString& text, qzDMIApplication* application);
  void reset() override;
  bool shouldBeSavedInProject() const override { return true; }

protected:
  /// The state text that `reset` applies.
  virtual QString defaultState() const = 0;
  qzDMIApplication* mApplication;
};

/// Back-face culling on the engine ("enabled"/"disabled").
class KALVIEWER_EXPORT kalBackfaceCullingAction : public kalBuiltInAction {
  Q_OBJECT
public:
  explicit kalBackfaceCullingAction(qzDMIApplication* application);
  QString stateToString() const override;
  void setStateFromString(const QString& state) override;
public Q_SLOTS:
  void onTriggered();
protected:
  QString defaultState() const override;
};

/// X-ray navigation on the renderer ("enabled"/"disabled").
class KALVIEWER_EXPORT kalXRayAction : public kalBuiltInAction {
  Q_OBJECT
public:
  explicit kalXRayAction(qzDMIApplication* application);
  QString stateToString() const override;
  void setStateFromString(const QString& state) override;
public Q_SLOTS:
  void onTriggered();
protected:
  QString defaultState() const override;
};

/// Standard (0) or wireframe (1) rendering ("standard"/"wireframe").
class KALVIEWER_EXPORT kalRenderingModeAction : public kalBuiltInAction {
  Q_OBJECT
public:
  explicit kalRenderingModeAction(qzDMIApplication* application);
  QString stateToString() const override;
  void setStateFromString(const QString& state) override;
public Q_SLOTS:
  void onTriggered();
protected:
  QString defaultState() const override;
};

/// Fly (0), orbit (1) or examine (2) navigation ("fly"/"arcball"/"examine"),
/// remembered in the setting `controller`.
class KALVIEWER_EXPORT kalNavigationModeAction : public kalBuiltInAction {
  Q_OBJECT
public:
  explicit kalNavigationModeAction(qzDMIApplication* application);
  QString stateToString() const override;
  void setStateFromString(const QString& state) override;
public Q_SLOTS:
  void onTriggered();
protected:
  QString defaultState() const override;
};

} // namespace kal
