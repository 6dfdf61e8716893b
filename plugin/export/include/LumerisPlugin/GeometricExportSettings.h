#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <LumerisTasks/ExportSettingTabBase.h>

namespace kv::client {

class GeometricSettings;
class PostProcessSettings;

/// The export settings tab of the geometric (3D file) profiles. Its panels are the
/// profile's settings and its post-export command; every edit is written
/// into the shown user profile at once. Made by the profile builder of its
/// kind for the export settings panel. GUI thread only.
class LUMERISPLUGIN_EXPORT GeometricExportSettings : public ExportSettingTabBase {
  Q_OBJECT

public:
  GeometricExportSettings(kal::qzDMIApplication* application,
                          ExportServicesInterface* exportServices, QWidget* parent = nullptr,
                          Qt::WindowFlags flags = Qt::WindowFlags());
  ~GeometricExportSettings() override;

protected:
  ExportProfilModelInterface* newProfil() const override;
  void showProfil(const ExportProfilModelInterface& profile) override;
  void setPanelsEnabled(bool enabled) override;
  void writeProfil(ExportProfilModelInterface& profile) override;

private:
  GeometricSettings* mSettings = nullptr;
  PostProcessSettings* mPostProcessSettings = nullptr;
};

} // namespace kv::client
