#pragma once

#include <LumerisTasks/ExportSettingTabBase.h>

namespace kv::client {

class ImageSettings;
class PostProcessSettings;

/// The settings tab of the presentation export profiles: the slide images
/// (a width and a height with a lock) and the post-export command. GUI
/// thread only.
class LUMERISTASKS_EXPORT PresentationExportSettingTab : public ExportSettingTabBase {
  Q_OBJECT

public:
  PresentationExportSettingTab(kal::qzDMIApplication* application,
                               ExportServicesInterface* exportServices, QWidget* parent = nullptr,
                               Qt::WindowFlags flags = Qt::WindowFlags());
  ~PresentationExportSettingTab() override;

protected:
  ExportProfilModelInterface* newProfil() const override;
  void showProfil(const ExportProfilModelInterface& profile) override;
  void setPanelsEnabled(bool enabled) override;
  void writeProfil(ExportProfilModelInterface& profile) override;

private:
  QWidget* mFormatSection = nullptr;
  ImageSettings* mImageSettings = nullptr;
  PostProcessSettings* mPostProcessSettings = nullptr;
};

} // namespace kv::client
