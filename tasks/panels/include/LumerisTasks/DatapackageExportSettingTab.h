#pragma once

#include <LumerisTasks/ExportSettingTabBase.h>

namespace kv::client {

class GeometricSettings;
class MetadataSettings;
class PostProcessSettings;

/// The settings tab of the data-package export profiles: the geometry, the
/// metadata file (with the switch that puts it in the package) and the
/// post-export command. GUI thread only.
class LUMERISTASKS_EXPORT DatapackageExportSettingTab : public ExportSettingTabBase {
  Q_OBJECT

public:
  DatapackageExportSettingTab(kal::qzDMIApplication* application,
                              ExportServicesInterface* exportServices, QWidget* parent = nullptr,
                              Qt::WindowFlags flags = Qt::WindowFlags());
  ~DatapackageExportSettingTab() override;

protected:
  ExportProfilModelInterface* newProfil() const override;
  void showProfil(const ExportProfilModelInterface& profile) override;
  void setPanelsEnabled(bool enabled) override;
  void writeProfil(ExportProfilModelInterface& profile) override;

private:
  GeometricSettings* mGeometricSettings = nullptr;
  MetadataSettings* mMetadataSettings = nullptr;
  PostProcessSettings* mPostProcessSettings = nullptr;
};

} // namespace kv::client
