/*
 * Runs a frameless settings window whose pages are separate panels, each with a header button. A
 * button click goes through a signal mapper, which turns it into the panel's name, and the panel
 * with that name becomes the visible one. Panels report edits through stateChanged, and the dialog
 * then asks them again whether Reset and Apply should be enabled. Apply, Reset and Cancel are
 * passed on to every registered panel. The panels must have read the stored settings before the
 * user can apply, which the first show ensures.
 */
#include <LumerisPlugin/SettingsDialog.h>

#include "ui_SettingsDialog.h"

#include <LumerisPlugin/AnnotationSettingsPanel.h>
#include <LumerisPlugin/ExportSettingsPanel.h>
#include <LumerisPlugin/GeneralSettingsPanel.h>
#include <LumerisPlugin/RendererSettingsPanel.h>

#include <KalControlCenter/KalSettingsPanel.h>
#include <KalKernel/kalGUIPlugin.h>
#include <KalKernel/qzDMIApplication.h>
#include <qzGlView/qzMessageBox.h>
#include <qzGlView/qzMovableObject.h>

#include <QApplication>
#include <QPointer>
#include <QBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalMapper>

namespace kv::client {

namespace {

// Null when the application, its plug-in or the widget is missing, so callers need one check.
QWidget* applicationWidget(kal::qzDMIApplication* application) {
  kal::kalGUIPlugin* plugin = application ? application->getGuiPlugin() : nullptr;
  return plugin ? plugin->getApplicationWidget() : nullptr;
}

} // namespace

SettingsDialog::SettingsDialog(kal::qzDMIApplication* application, QWidget* parent, Qt::WindowFlags flags)
    : qz::qzResizableDialog(parent, flags | Qt::FramelessWindowHint), mForm(std::make_unique<Ui::SettingsDialog>()),
      mApplication(application) {
  mForm->setupUi(getCentralWidget());
  // The slots are named after the form's widgets, which live under the
  // central widget: bind them to this dialog, not to the form's top.
  QMetaObject::connectSlotsByName(this);
  setWindowTitle(getCentralWidget()->windowTitle());
  setProperty("class", QStringLiteral("defaultBack"));

  mMover = std::make_unique<qz::qzMovableObject>();
  mMover->setAnchorObject(mForm->headerFrame, this);
  mMover->setExpandOnDlbClick(false);

  // Must exist before the first addPanel, which connects to it and clicks a button straight away.
  mMapper = new QSignalMapper(this);
  connect(mMapper, &QSignalMapper::mappedString, this, &SettingsDialog::onHeaderTableContentClicked);

  QSettings& settings = application->getSettings();
  mExportPanel = new ExportSettingsPanel(application, settings, this);
  mGeneralPanel = new GeneralSettingsPanel(application, settings, this);
  mRendererPanel = new RendererSettingsPanel(application, settings, this);
  mAnnotationPanel = new AnnotationSettingsPanel(application, settings, this);
  // Registration order sets the header order, and the first panel added is the page shown at
  // start.
  addPanel(mRendererPanel);
  addPanel(mExportPanel);
  addPanel(mAnnotationPanel);
  addPanel(mGeneralPanel);

  onSettingsPanelChanged();
  resize(800, 768);
  setStyleSheet(qApp->styleSheet());
}

// All panels are unregistered before any is deleted, because each removePanel ends by querying the
// panels still in the list.
SettingsDialog::~SettingsDialog() {
  for (kal::KalSettingsPanel* panel :
       std::initializer_list<kal::KalSettingsPanel*>{mGeneralPanel, mRendererPanel, mAnnotationPanel, mExportPanel})
    removePanel(panel);
  delete mGeneralPanel;
  delete mRendererPanel;
  delete mAnnotationPanel;
  delete mExportPanel;
  mMover.reset();
  delete mMapper;
}

void SettingsDialog::addPanel(kal::KalSettingsPanel* panel) {
  mPanels.append(panel);
  connect(panel, SIGNAL(stateChanged()), this, SLOT(onSettingsPanelChanged()));
  QPushButton* button = panel->getActionWidget();
  button->setProperty("class", QStringLiteral("textButton"));
  button->setAutoExclusive(true);
  auto* headers = static_cast<QBoxLayout*>(mForm->settingsTableContent->layout());
  // Inserts just before the layout's last item, which stays at the end: with 3 items, the button
  // goes to index 2.
  headers->insertWidget(headers->count() - 1, button);
  mForm->settingsContent->layout()->addWidget(panel);
  panel->hide();
  connect(button, &QPushButton::clicked, mMapper, qOverload<>(&QSignalMapper::map));
  // The name is the page's key, so it must be unique: two panels sharing one would show together.
  mMapper->setMapping(button, panel->getPanelName());
  // Comes last because the click needs the connection and the mapping to reveal the panel hidden
  // above.
  if (mPanels.size() == 1) button->click();
}

// Unregisters the panel without deleting it; the caller still has to do that.
void SettingsDialog::removePanel(kal::KalSettingsPanel* panel) {
  disconnect(panel, SIGNAL(stateChanged()), this, SLOT(onSettingsPanelChanged()));
  for (auto it = mPanels.begin(); it != mPanels.end();) {
    if (*it != panel) {
      ++it;
      continue;
    }
    if (QPushButton* button = panel->getActionWidget()) {
      disconnect(button, nullptr, mMapper, nullptr);
      mMapper->removeMappings(button);
      mForm->settingsTableContent->layout()->removeWidget(button);
    }
    mForm->settingsContent->layout()->removeWidget(panel);
    it = mPanels.erase(it);
  }
  onSettingsPanelChanged();
}

void SettingsDialog::onHeaderTableContentClicked(QString name) {
  // A name that matches no panel hides every page.
  for (kal::KalSettingsPanel* panel : mPanels) panel->setVisible(panel->getPanelName() == name);
}

void SettingsDialog::onSettingsPanelChanged() {
  bool nonDefault = false;
  bool modified = false;
  for (kal::KalSettingsPanel* panel : mPanels) {
    // Once one panel has answered true, the later ones are no longer asked; with no panels both
    // buttons are disabled.
    nonDefault = nonDefault || panel->hasNonDefaultValues();
    modified = modified || panel->hasModifications();
  }
  mForm->resetButton->setEnabled(nonDefault);
  mForm->applyButton->setEnabled(modified);
}

void SettingsDialog::initializePanelWidgets() {
  for (kal::KalSettingsPanel* panel : mPanels) panel->initializePanelWidgets();
  mPanelsFilled = true;
}

void SettingsDialog::on_applyButton_clicked() {
  // In the loop, applySettings() stands left of the ||, so a panel is still applied after an
  // earlier one has asked for a restart.
  bool restart = false;
  // Every panel applies, whatever the others answered.
  for (kal::KalSettingsPanel* panel : mPanels) restart = panel->applySettings() || restart;
  if (restart) {
    // The message's event loop may see the dialog's owner delete it.
    const QPointer<SettingsDialog> alive(this);
    qz::qzMessageBox::ShowMessage(
        tr("Settings Modification"),
        tr("You need to restart your application to turn settings modification effective."), QMessageBox::Ok,
        applicationWidget(mApplication), QStringLiteral("textButton"));
    if (!alive) return;
  }
  accept();
}

void SettingsDialog::on_resetButton_clicked() {
  for (kal::KalSettingsPanel* panel : mPanels) panel->resetToDefaults();
}

// Panels drop their edits before the dialog closes, since the same panel objects serve the next
// show.
void SettingsDialog::on_cancelButton_clicked() {
  for (kal::KalSettingsPanel* panel : mPanels) panel->cancelModifications();
  reject();
}

void SettingsDialog::on_closeButton_clicked() { on_cancelButton_clicked(); }

void SettingsDialog::showEvent(QShowEvent* event) {
  if (QWidget* widget = applicationWidget(mApplication)) {
    const QRect area = widget->rect();
    const QPoint centre = widget->mapToGlobal(QPoint((area.left() + area.right()) / 2, (area.top() + area.bottom()) / 2));
    const QRect own = rect();
    // Centres the dialog on the application's widget: for 1920x1080 and a dialog of 800x768, the
    // centres are (959, 539) and (399, 383), so the corner lands at (560, 156) from the widget's
    // own.
    move(centre - QPoint((own.left() + own.right()) / 2, (own.top() + own.bottom()) / 2));
  }
  // Shown before the first build: until the pages read the settings they
  // show their forms' own values, which APPLY would write over the stored ones.
  if (!mPanelsFilled) initializePanelWidgets();
  // Runs after any filling, so the buttons reflect the values just loaded.
  onSettingsPanelChanged();
  qz::qzResizableDialog::showEvent(event);
}

} // namespace kv::client
