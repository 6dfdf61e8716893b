#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <LumerisTasks/ExportSettingTabBase.h>

namespace kv::client {

class ImageSettings;
class PostProcessSettings;

/// The export settings tab of the screenshot profiles. Its panels are the
/// profile's settings and its post-export command; every edit is written
/// into the shown user profile at once. Made by the profile builder of its
/// kind for the export settings panel. GUI thread only.
class LUMERISPLUGIN_EXPORT ImageExportSettings : public ExportSettingTabBase {
  Q_OBJECT

public:
  ImageExportSettings(kal::qzDMIApplication* application, ExportServicesInterface* exportServices,
                      QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~ImageExportSettings() override;

protected:
  ExportProfilModelInterface* newProfil() const override;
  void showProfil(const ExportProfilModelInterface& profile) override;
  void setPanelsEnabled(bool enabled) override;
  void writeProfil(ExportProfilModelInterface& profile) override;

private:
  ImageSettings* mSettings = nullptr;
  PostProcessSettings* mPostProcessSettings = nullptr;
};

} // namespace kv::client
