#pragma once

#include <KalViewer/KalViewerExport.h>
#include <KalViewer/kalBuiltInAction.h>

namespace kal {

class qzDMIApplication;

// One of the viewer's built-in actions: what they share and who owns them is
// said in kalBuiltInAction.h.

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

} // namespace kal
