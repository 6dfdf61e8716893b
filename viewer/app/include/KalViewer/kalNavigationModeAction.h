#pragma once

#include <KalViewer/KalViewerExport.h>
#include <KalViewer/kalBuiltInAction.h>

namespace kal {

class qzDMIApplication;

// One of the viewer's built-in actions: what they share and who owns them is
// said in kalBuiltInAction.h.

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
