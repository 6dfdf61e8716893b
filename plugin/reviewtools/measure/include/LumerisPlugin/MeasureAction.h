#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <KalKernel/kalAction.h>
#include <Wm4/Vector3.h>

#include <cstdint>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

/// The toolbar command "measureaction": shows the main widget's measure
/// panel, or hides it when it is shown, and hands it the viewer's picks.
/// Nothing of it is saved in a project. The application is not owned. GUI
/// thread only.
class LUMERISPLUGIN_EXPORT MeasureAction : public kal::kalAction {
  Q_OBJECT

public:
  explicit MeasureAction(kal::qzDMIApplication* application);

  void reset() override {}
  bool shouldBeSavedInProject() const override { return false; }
  QString stateToString() const override { return QString(); }
  void setStateFromString(const QString&) override {}

  /// A pick while the panel is shown: the picked id and point.
  void onPick(std::uint32_t id, const Wm4::Vector3<float>& point);

protected slots:
  void onTriggered();

private:
  kal::qzDMIApplication* mApplication;
};

} // namespace kv::client
