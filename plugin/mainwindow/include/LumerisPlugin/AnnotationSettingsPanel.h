#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <KalControlCenter/KalSettingsPanel.h>

#include <QString>

#include <memory>

namespace Ui {
class AnnotationSettingsPanel;
}

namespace kv::client {

/// The "Annotation" page of the options dialog: how annotation labels face
/// the camera ("Annotation/orientationPolicy": "Automatic", "Billboard" or
/// "Lock"). The combo's entries keep the policy word as their data, so a
/// translation of the texts never changes what is stored. A change is
/// applied to the running display at once and never needs a restart.
/// Owns its form; the application and settings are not owned. GUI thread.
class LUMERISPLUGIN_EXPORT AnnotationSettingsPanel : public kal::KalSettingsPanel {
  Q_OBJECT

public:
  AnnotationSettingsPanel(kal::qzDMIApplication* application, QSettings& settings, QWidget* parent = nullptr,
                          Qt::WindowFlags flags = Qt::WindowFlags());
  ~AnnotationSettingsPanel() override;

  void initializePanelWidgets() override;
  bool hasModifications() override;
  /// Never needs a restart: answers false.
  bool applySettings() override;
  bool hasNonDefaultValues() override;
  void resetToDefaults() override;
  bool cancelModifications() override;

  /// Makes current the entry of that policy word, or "Automatic" when none
  /// matches; the combo emits nothing meanwhile.
  void selectOrientationPolicy(const QString& policy);
  /// The policy word of the current entry.
  QString getOrientationPolicy() const;

signals:
  void stateChanged();

protected slots:
  void on_mComboBoxOrientationPolicy_currentIndexChanged(int index);

private:
  QString storedPolicy() const;

  std::unique_ptr<Ui::AnnotationSettingsPanel> mForm;
};

} // namespace kv::client
