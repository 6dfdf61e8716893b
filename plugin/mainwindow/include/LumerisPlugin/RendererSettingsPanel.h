#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <KalControlCenter/KalSettingsPanel.h>

#include <QColor>
#include <QString>

#include <memory>

namespace Ui {
class RendererSettingsPanel;
}

namespace kv::client {

class EngineSettingsModel;

/// The "Display" page of the options dialog: one engine settings record
/// (engine type, deferred passes, background, memory and triangle budgets)
/// shown in widgets. Memories show in whole MB, the hardware triangle budget
/// in millions and the software one in thousands, rounded down. Applying
/// writes the settings and has the plug-in apply them once the dialog has
/// finished; a new engine type takes effect only after a restart.
/// Owns its form; the application and settings are not owned. GUI thread.
class LUMERISPLUGIN_EXPORT RendererSettingsPanel : public kal::KalSettingsPanel {
  Q_OBJECT

public:
  /// The loader memory ranges from 128 MB to the installed RAM less 1 GB,
  /// and at least to 512 MB.
  RendererSettingsPanel(kal::qzDMIApplication* application, QSettings& settings, QWidget* parent = nullptr,
                        Qt::WindowFlags flags = Qt::WindowFlags());
  ~RendererSettingsPanel() override;

  void initializePanelWidgets() override;
  bool hasModifications() override;
  /// Needs a restart exactly when the engine type changes.
  bool applySettings() override;
  bool hasNonDefaultValues() override;
  void resetToDefaults() override;
  bool cancelModifications() override;

  /// Shows the record; the value widgets emit nothing meanwhile.
  void updateWidgetsFromModel(const EngineSettingsModel& model);
  /// The record the widgets show.
  void updateModelFromWidgets(EngineSettingsModel& model) const;

signals:
  void stateChanged();

protected slots:
  void on_deferredSSAOCheckBox_stateChanged(int state);
  void on_deferredFXAACheckBox_stateChanged(int state);
  void on_wireframeCheckBox_stateChanged(int state);
  void on_deferredEDCheckBox_stateChanged(int state);
  void on_maxCPU3DSpinBox_valueChanged(int value);
  void on_maxGPUSPinBox_valueChanged(int value);
  void on_maxTrianglesSpinBox_valueChanged(int value);
  void on_dynamicProfileCombo_currentIndexChanged(int index);
  void on_contouringNone_clicked();
  void on_contouringObjects_clicked();
  void on_contouringEdges_clicked();
  void on_noThreadsSpinBox_valueChanged(int value);
  void on_maxNoTrianglesSoftSpinBox_valueChanged(int value);
  void on_maxNoInstancesSoftSpinBox_valueChanged(int value);
  /// The colour can be chosen only while the ground is not shown.
  void on_mCheckBoxGround_stateChanged(int state);
  /// The colour chooser; a cancelled chooser keeps the colour.
  void on_backgroundColorButton_clicked();
  void on_hardwareButton_clicked();
  void on_softwareButton_clicked();

private:
  /// Paints the button with colour; store makes it the panel's colour.
  void setBackgroundColorButton(const QColor& color, bool store);
  /// A disabled row paints the button "#373737".
  void setBackgroundColorEnabled(bool enabled);
  /// Shows the widgets of the chosen engine type only.
  void updateEngineVisibility();

  std::unique_ptr<Ui::RendererSettingsPanel> mForm;
  QColor mBackgroundColor;
  bool mSoftwareEngine = false;
};

} // namespace kv::client
