#pragma once

#include <KalViewer/KalViewerExport.h>

#include <KalKernel/kalAction.h>

namespace kal {

class qzDMIApplication;

// The base of the viewer's four built-in actions (kalBackfaceCullingAction,
// kalXRayAction, kalRenderingModeAction, kalNavigationModeAction). Each
// applies its state to the kernel when triggered and then shows a status line
// as its text; the state lives in the QAction (checked flag, or integer data).
// Created by the viewer application, which registers and owns them. GUI
// thread.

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

} // namespace kal
