#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzGlView/qzResizableDialog.h>

#include <QList>
#include <QString>

#include <memory>

class QShowEvent;
class QSignalMapper;

namespace Ui {
class SettingsDialog;
}

namespace kal {
class KalSettingsPanel;
class qzDMIApplication;
} // namespace kal
namespace qz {
class qzMovableObject;
}

namespace kv::client {

class AnnotationSettingsPanel;
class ExportSettingsPanel;
class GeneralSettingsPanel;
class RendererSettingsPanel;

/// The plug-in's "Options" dialog: a column of header buttons, one per
/// settings panel, shows one panel at a time; RESET, APPLY and CANCEL act on
/// all panels together. The panels edit the application's settings object.
/// Owns its form, its panels, the header buttons' mapper and the mover; the
/// application (not null) is not owned and outlives the dialog. GUI thread
/// only.
class LUMERISPLUGIN_EXPORT SettingsDialog : public qz::qzResizableDialog {
  Q_OBJECT

public:
  /// Frameless whatever flags says; the "Display" panel is the one shown.
  SettingsDialog(kal::qzDMIApplication* application, QWidget* parent = nullptr,
                 Qt::WindowFlags flags = Qt::WindowFlags());
  ~SettingsDialog() override;

  /// The registered panels, in header order.
  const QList<kal::KalSettingsPanel*>& getPanels() const { return mPanels; }

public slots:
  /// Every panel shows the stored settings; done at the first showing when
  /// nobody did it before.
  void initializePanelWidgets();
  /// RESET follows whether a panel differs from the defaults, APPLY whether
  /// one differs from the stored settings.
  void onSettingsPanelChanged();
  /// Shows the panel of that name, hides the others.
  void onHeaderTableContentClicked(QString name);

protected slots:
  void on_closeButton_clicked();
  /// Every panel applies; one restart message when any needs a restart.
  void on_applyButton_clicked();
  /// The defaults in every panel; nothing is written until APPLY.
  void on_resetButton_clicked();
  /// The stored settings back in every panel, then closes.
  void on_cancelButton_clicked();

protected:
  void addPanel(kal::KalSettingsPanel* panel);
  void removePanel(kal::KalSettingsPanel* panel);
  /// Centres the dialog on the plug-in's application widget; fills the
  /// panels when they never read the settings.
  void showEvent(QShowEvent* event) override;

private:
  std::unique_ptr<Ui::SettingsDialog> mForm;
  kal::qzDMIApplication* mApplication;
  QList<kal::KalSettingsPanel*> mPanels;
  QSignalMapper* mMapper = nullptr;
  std::unique_ptr<qz::qzMovableObject> mMover;
  GeneralSettingsPanel* mGeneralPanel = nullptr;
  RendererSettingsPanel* mRendererPanel = nullptr;
  AnnotationSettingsPanel* mAnnotationPanel = nullptr;
  ExportSettingsPanel* mExportPanel = nullptr;
  bool mPanelsFilled = false;
};

} // namespace kv::client
