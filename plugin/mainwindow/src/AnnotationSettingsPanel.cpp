/*
 * Lets the user pick the annotation orientation policy in a combo box and carries the choice
 * between widget and settings. The combo box holds the pending choice and QSettings the stored
 * one; the modification, cancel and apply methods compare the two or copy one to the other. The
 * panel changes the combo box with its signals blocked, so only a user's change reaches
 * stateChanged by itself.
 */
#include <LumerisPlugin/AnnotationSettingsPanel.h>

#include "SettingsPanelPlugin.h"
#include "ui_AnnotationSettingsPanel.h"

#include <LumerisPlugin/EngineSettingsModel.h>

#include <KalControlCenter/KalControlCenter.h>

#include <QSettings>
#include <QSignalBlocker>

namespace kv::client {

namespace {

const QString kOrientationKey = QStringLiteral("Annotation/orientationPolicy");

} // namespace

AnnotationSettingsPanel::AnnotationSettingsPanel(kal::qzDMIApplication* application, QSettings& settings,
                                                 QWidget* parent, Qt::WindowFlags flags)
    : kal::KalSettingsPanel(application, settings, parent, flags),
      mForm(std::make_unique<Ui::AnnotationSettingsPanel>()) {
  mForm->setupUi(this);
  qz::qzComboBox* combo = mForm->mComboBoxOrientationPolicy;
  // setupUi has bound the index slot by name, so filling the list unblocked would emit
  // stateChanged while the panel is still being built.
  const QSignalBlocker blocker(combo);
  combo->clearCombo();
  // The label is translated but the item data is not: the data is what gets compared and stored,
  // so a stored choice does not depend on the language.
  combo->addItem(tr("Automatic"), QStringLiteral("Automatic"));
  combo->addItem(tr("Billboard"), QStringLiteral("Billboard"));
  combo->addItem(tr("Lock"), QStringLiteral("Lock"));
  setPanelName(tr("Annotation"));
  setPanelCategory(PanelCategoryMain);
}

AnnotationSettingsPanel::~AnnotationSettingsPanel() = default;

void AnnotationSettingsPanel::selectOrientationPolicy(const QString& policy) {
  qz::qzComboBox* combo = mForm->mComboBoxOrientationPolicy;
  const QSignalBlocker blocker(combo);
  // findData gives -1 for a policy that is not in the list, which max turns into index 0: an
  // unknown value shows as Automatic.
  combo->setCurrentIndex(std::max(0, combo->findData(policy)));
}

QString AnnotationSettingsPanel::getOrientationPolicy() const {
  return mForm->mComboBoxOrientationPolicy->currentData().toString();
}

QString AnnotationSettingsPanel::storedPolicy() const {
  QString policy;
  EngineSettingsModel::readOrientationPolicy(policy, getSettings());
  return policy;
}

void AnnotationSettingsPanel::initializePanelWidgets() { selectOrientationPolicy(storedPolicy()); }

bool AnnotationSettingsPanel::hasModifications() { return getOrientationPolicy() != storedPolicy(); }

bool AnnotationSettingsPanel::applySettings() {
  if (!hasModifications()) return false;
  const QString policy = getOrientationPolicy();
  if (kv::KevranePlugin* plugin = reviewPlugin(getApplication()))
    EngineSettingsModel::applyOrientationPolicy(policy, *plugin);
  getSettings().setValue(kOrientationKey, policy);
  // The plug-in applies every engine setting again, the orientation too.
  queuePluginSettingsApply(getApplication());
  return false;
}

bool AnnotationSettingsPanel::hasNonDefaultValues() {
  return getOrientationPolicy() != kal::KalControlCenter::GetDefaultSettingsValue(kOrientationKey);
}

void AnnotationSettingsPanel::resetToDefaults() {
  if (!hasNonDefaultValues()) return;
  selectOrientationPolicy(kal::KalControlCenter::GetDefaultSettingsValue(kOrientationKey));
  // The selection was made with signals blocked, so the signal has to be emitted by hand. Only the
  // widget has changed; the setting keeps its value until applySettings runs.
  emit stateChanged();
}

bool AnnotationSettingsPanel::cancelModifications() {
  if (!hasModifications()) return false;
  selectOrientationPolicy(storedPolicy());
  return true;
}

void AnnotationSettingsPanel::on_mComboBoxOrientationPolicy_currentIndexChanged(int) { emit stateChanged(); }

} // namespace kv::client
