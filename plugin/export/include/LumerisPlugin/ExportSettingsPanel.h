#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <KalControlCenter/KalSettingsPanel.h>
#include <TaskCore/ExportProfilModelInterface.h>

#include <vector>

class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

namespace kv::client {

class ExportProfilManager;
class ExportServicesInterface;
class ExportSettingsTabInterface;

/// The "Export" page of the options dialog: one tab per kind of export
/// profile, made by the kinds' builders of the plug-in's profile manager in
/// their order, and a row of checkable buttons that shows one tab at a
/// time. The tabs edit the profiles themselves (every edit is written at
/// once); the page only offers them the manager's profiles, at every
/// initialisation or refresh anew and once more for every profile added.
///
/// Owns its widgets, its tabs and their buttons; the application and the
/// settings are not owned. Without the plug-in's export services it has no
/// tab. GUI thread only.
class LUMERISPLUGIN_EXPORT ExportSettingsPanel : public kal::KalSettingsPanel {
  Q_OBJECT

public:
  ExportSettingsPanel(kal::qzDMIApplication* application, QSettings& settings,
                      QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~ExportSettingsPanel() override;

  /// Every tab lists the manager's profiles of its kind once, then follows
  /// the profiles added.
  void initializePanelWidgets() override;
  /// Always true: the tabs write their edits at once.
  bool hasModifications() override;
  /// Every tab writes its shown profile; never needs a restart.
  bool applySettings() override;
  bool hasNonDefaultValues() override;
  void resetToDefaults() override;
  bool cancelModifications() override;
  /// As initializePanelWidgets: the tabs are emptied first.
  void refreshWidgetContent() override;

  const std::vector<ExportSettingsTabInterface*>& getTabs() const { return mTabs; }
  const std::vector<QPushButton*>& getTabButtons() const { return mTabButtons; }

signals:
  void stateChanged();

public slots:
  void onTabButtonClicked();
  void onProfileAdded(ExportProfilModelInterface* pProfilModel);

private:
  void buildForm();
  ExportProfilManager* manager() const;

  ExportServicesInterface* mExportServices = nullptr;
  QHBoxLayout* mButtonRow = nullptr;
  QVBoxLayout* mTabLayout = nullptr;
  std::vector<ExportSettingsTabInterface*> mTabs;
  std::vector<QPushButton*> mTabButtons;
};

} // namespace kv::client
