#pragma once

#include <LumerisTasks/ExportSettingTabBase.h>

namespace kv::client {

class PostProcessSettings;

/// The settings tab of the meta annotation export profiles: the format
/// (kept in a section the tab does not show) and the post-export command.
/// GUI thread only.
class LUMERISTASKS_EXPORT MetaAnnotationExportSettingTab : public ExportSettingTabBase {
  Q_OBJECT

public:
  MetaAnnotationExportSettingTab(kal::qzDMIApplication* application,
                                 ExportServicesInterface* exportServices, QWidget* parent = nullptr,
                                 Qt::WindowFlags flags = Qt::WindowFlags());
  ~MetaAnnotationExportSettingTab() override;

protected:
  ExportProfilModelInterface* newProfil() const override;
  void showProfil(const ExportProfilModelInterface& profile) override;
  void setPanelsEnabled(bool enabled) override;
  void writeProfil(ExportProfilModelInterface& profile) override;

protected slots:
  void on_formatComboBox_currentIndexChanged(int index);

private:
  QWidget* mFormatSection = nullptr;
  qz::qzComboBox* mFormatCombo = nullptr;
  PostProcessSettings* mPostProcessSettings = nullptr;
};

} // namespace kv::client
