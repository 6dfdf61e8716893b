/*
 * Lets the user choose the folder and size of the database cache and compares the choice with the
 * stored and the default values. The widgets themselves hold the pending state: the button's
 * tooltip carries the full path, its text only a shortened copy, and the spin box the size in
 * megabytes. Records are built from the widgets for each comparison, and only applySettings writes
 * to the settings.
 */
#include <LumerisPlugin/GeneralSettingsPanel.h>

#include "SettingsPanelPlugin.h"
#include "ui_GeneralSettingsPanel.h"

#include <LumerisPlugin/DBCacheSettingsModel.h>

#include <KalControlCenter/KalControlCenter.h>
#include <KalKernel/qzDMIApplication.h>

#include <QFileDialog>
#include <QSettings>
#include <QSignalBlocker>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace kv::client {

namespace {

const QString kDirectoryKey = QStringLiteral("DBCache/cacheDirectory");
const QString kSizeKey = QStringLiteral("DBCache/cacheSize");
constexpr std::uint64_t kMegabyte = 1048576;

/// The declared defaults; the size is declared in MB.
DBCacheSettingsModel defaultRecord() {
  DBCacheSettingsModel defaults;
  defaults.cacheDirectory = kal::KalControlCenter::GetDefaultSettingsValue(kDirectoryKey);
  defaults.cacheSize = kal::KalControlCenter::GetDefaultSettingsValue(kSizeKey).toULongLong() * kMegabyte;
  return defaults;
}

} // namespace

// The folder stored at construction is remembered so that applySettings can tell whether a restart
// is needed.
GeneralSettingsPanel::GeneralSettingsPanel(kal::qzDMIApplication* application, QSettings& settings, QWidget* parent,
                                           Qt::WindowFlags flags)
    : kal::KalSettingsPanel(application, settings, parent, flags), mForm(std::make_unique<Ui::GeneralSettingsPanel>()),
      mInitialDirectory(settings.value(kDirectoryKey).toString()) {
  mForm->setupUi(this);
  setPanelName(tr("Cache"));
  setPanelCategory(PanelCategoryMain);
}

GeneralSettingsPanel::~GeneralSettingsPanel() = default;

DBCacheSettingsModel GeneralSettingsPanel::widgetsRecord() const {
  DBCacheSettingsModel record;
  record.cacheDirectory = mForm->databaseButton->toolTip();
  // Widened before multiplying: 4096 MB is 4294967296 bytes, which would overflow an int.
  record.cacheSize = static_cast<std::uint64_t>(mForm->databaseSpinBox->value()) * kMegabyte;
  return record;
}

void GeneralSettingsPanel::showRecord(const DBCacheSettingsModel& record) {
  mForm->databaseButton->setToolTip(record.cacheDirectory);
  {
    // Without the blocker, filling the box from code would emit stateChanged as if the user had
    // edited it.
    const QSignalBlocker blocker(mForm->databaseSpinBox);
    // A size beyond the box's range shows clamped, not wrapped.
    mForm->databaseSpinBox->setValue(static_cast<int>(std::min<std::uint64_t>(record.cacheSize / kMegabyte, INT_MAX)));
  }
  refreshButtonText();
}

// Elides on the left, so that the end of the path stays readable. The result depends on the
// button's width and is therefore redone on show and on resize.
void GeneralSettingsPanel::refreshButtonText() {
  QPushButton* button = mForm->databaseButton;
  button->setText(button->fontMetrics().elidedText(button->toolTip(), Qt::ElideLeft, button->width() - 12));
}

void GeneralSettingsPanel::initializePanelWidgets() {
  DBCacheSettingsModel stored;
  stored.readSettings(getSettings());
  showRecord(stored);
}

bool GeneralSettingsPanel::hasModifications() {
  DBCacheSettingsModel stored;
  stored.readSettings(getSettings());
  return stored.isDifferent(widgetsRecord());
}

// Returns true when a restart is needed, not when something was saved.
bool GeneralSettingsPanel::applySettings() {
  if (!hasModifications()) return false;
  const QString directory = mForm->databaseButton->toolTip();
  // Must be read before the new folder is stored. Starting with /a, applying /b gives true; going
  // back to /a afterwards gives false, since that is the folder the panel began with.
  const bool restart = directory != getSettings().value(kDirectoryKey).toString() && directory != mInitialDirectory;
  getSettings().setValue(kDirectoryKey, directory);
  getSettings().setValue(kSizeKey, mForm->databaseSpinBox->value());
  queuePluginSettingsApply(getApplication());
  return restart;
}

bool GeneralSettingsPanel::hasNonDefaultValues() { return widgetsRecord().isDifferent(defaultRecord()); }

// Changes only the widgets; the defaults are stored when applySettings runs.
void GeneralSettingsPanel::resetToDefaults() {
  if (!hasNonDefaultValues()) return;
  showRecord(defaultRecord());
  emit stateChanged();
}

bool GeneralSettingsPanel::cancelModifications() {
  if (!hasModifications()) return false;
  initializePanelWidgets();
  return true;
}

void GeneralSettingsPanel::on_databaseButton_clicked() {
  kal::qzDMIApplication* application = getApplication();
  if (application) application->setUpdateEngineEnabled(false);
  const QString directory = QFileDialog::getExistingDirectory(this, tr("Please set your database cache folder"),
                                                              mForm->databaseButton->toolTip(),
                                                              QFileDialog::ShowDirsOnly);
  // Updates are switched back on before the check for an empty result, or cancelling the dialog
  // would leave the engine paused.
  if (application) application->setUpdateEngineEnabled(true);
  if (directory.isEmpty()) return;
  mForm->databaseButton->setToolTip(directory);
  refreshButtonText();
  emit stateChanged();
}

void GeneralSettingsPanel::on_databaseSpinBox_valueChanged(int) { emit stateChanged(); }

void GeneralSettingsPanel::showEvent(QShowEvent* event) {
  refreshButtonText();
  kal::KalSettingsPanel::showEvent(event);
}

void GeneralSettingsPanel::resizeEvent(QResizeEvent* event) {
  refreshButtonText();
  kal::KalSettingsPanel::resizeEvent(event);
}

} // namespace kv::client
