#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <KalControlCenter/KalSettingsPanel.h>

#include <QString>

#include <memory>

class QResizeEvent;
class QShowEvent;

namespace Ui {
class GeneralSettingsPanel;
}

namespace kv::client {

class DBCacheSettingsModel;

/// The "Cache" page of the options dialog: the folder ("DBCache/cacheDirectory")
/// and the size in MB ("DBCache/cacheSize") of the local cache of streamed
/// data. The folder being edited is the folder button's tool tip, its text
/// the same path shortened on the left. A new folder takes effect after a
/// restart, a new size at once. Owns its form; the application and settings
/// are not owned. GUI thread only.
class LUMERISPLUGIN_EXPORT GeneralSettingsPanel : public kal::KalSettingsPanel {
  Q_OBJECT

public:
  /// Remembers the folder stored now: the one the running application uses.
  GeneralSettingsPanel(kal::qzDMIApplication* application, QSettings& settings, QWidget* parent = nullptr,
                       Qt::WindowFlags flags = Qt::WindowFlags());
  ~GeneralSettingsPanel() override;

  void initializePanelWidgets() override;
  bool hasModifications() override;
  /// Needs a restart when the folder differs from the stored one and from
  /// the one the running application uses.
  bool applySettings() override;
  bool hasNonDefaultValues() override;
  void resetToDefaults() override;
  bool cancelModifications() override;

signals:
  void stateChanged();

protected slots:
  /// Asks for a folder; the engine's frames stop while the chooser is open.
  void on_databaseButton_clicked();
  void on_databaseSpinBox_valueChanged(int value);

protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  DBCacheSettingsModel widgetsRecord() const;
  /// Shows the record; the spin box emits nothing meanwhile.
  void showRecord(const DBCacheSettingsModel& record);
  void refreshButtonText();

  std::unique_ptr<Ui::GeneralSettingsPanel> mForm;
  QString mInitialDirectory;
};

} // namespace kv::client
