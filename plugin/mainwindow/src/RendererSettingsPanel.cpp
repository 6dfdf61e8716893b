/*
 * Shows the renderer settings in a form and carries them between the widgets and the stored
 * settings by way of an EngineSettingsModel. initializePanelWidgets reads the settings into a
 * model and fills the widgets; applySettings goes the opposite way and writes only when the two
 * differ. The engine choice and the background colour are read back from mSoftwareEngine and
 * mBackgroundColor, not from widgets, so the slots update these members before they emit
 * stateChanged. Filling from a model blocks the widgets' signals and emits stateChanged
 * explicitly.
 */
#include <LumerisPlugin/RendererSettingsPanel.h>

#include "SettingsPanelPlugin.h"
#include "ui_RendererSettingsPanel.h"

#include <LumerisPlugin/EngineSettingsModel.h>
#include <LumerisPlugin/HostResources.h>

#include <qzGlView/qzColorDialog.h>

#include <QSettings>
#include <QSignalBlocker>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace kv::client {

namespace {

// Memory is counted in binary megabytes (1024 * 1024), triangles in decimal units.
constexpr std::uint64_t kMegabyte = 1048576;
constexpr std::uint64_t kMillion = 1000000;
constexpr std::uint64_t kThousand = 1000;

/// A stored figure in a spin box's unit; the box clamps it to its range.
int inUnits(std::uint64_t value, std::uint64_t unit) {
  // The division rounds down: 2,500,000 triangles show as 2 million and read back as 2,000,000.
  // The limit to INT_MAX comes before the cast, as a larger 64-bit value would not fit.
  return static_cast<int>(std::min<std::uint64_t>(value / unit, INT_MAX));
}

// Widened before the multiplication: 8192 MB is 8,589,934,592 bytes, more than 32 bits hold. A
// negative value counts as 0 and does not wrap to a huge unsigned one.
std::uint64_t fromUnits(int value, std::uint64_t unit) { return static_cast<std::uint64_t>(std::max(value, 0)) * unit; }

} // namespace

RendererSettingsPanel::RendererSettingsPanel(kal::qzDMIApplication* application, QSettings& settings,
                                             QWidget* parent, Qt::WindowFlags flags)
    : kal::KalSettingsPanel(application, settings, parent, flags),
      mForm(std::make_unique<Ui::RendererSettingsPanel>()) {
  mForm->setupUi(this);
  {
    // Adding the first item changes the current index, which would emit stateChanged from a panel
    // still being built. The item data 0, 1 and 2 is what gets cast to DynamicModelProfile later,
    // so it must keep to that enum's values.
    const QSignalBlocker blocker(mForm->dynamicProfileCombo);
    mForm->dynamicProfileCombo->clearCombo();
    mForm->dynamicProfileCombo->addItem(tr("Disabled"), 0);
    mForm->dynamicProfileCombo->addItem(tr("Standard"), 1);
    mForm->dynamicProfileCombo->addItem(tr("High"), 2);
  }
  // Connects signal to signal and drops the int argument; this check box has no slot of its own
  // below.
  connect(mForm->hardwareInstancingCheckBox, &QCheckBox::stateChanged, this, &RendererSettingsPanel::stateChanged);
  setPanelName(tr("Display"));
  setPanelCategory(PanelCategoryMain);

  // The limit keeps 1024 MB of the installed memory out of reach and does not fall below 512:
  // 16384 MB gives 15360, while 1536 MB or less gives 512. The arithmetic is signed, so that a
  // small or zero memory size goes negative here and does not wrap.
  const std::int64_t ramMegabytes = kv::HostResources::getInstalledRamBytes() / static_cast<std::int64_t>(kMegabyte);
  const std::int64_t maximum = ramMegabytes - 1024 > 512 ? ramMegabytes - 1024 : 512;
  mForm->maxCPU3DSpinBox->setMinimum(128);
  mForm->maxCPU3DSpinBox->setMaximum(static_cast<int>(std::min<std::int64_t>(maximum, INT_MAX)));
}

RendererSettingsPanel::~RendererSettingsPanel() = default;

void RendererSettingsPanel::updateWidgetsFromModel(const EngineSettingsModel& model) {
  Ui::RendererSettingsPanel& form = *mForm;
  // The blockers live until the method returns, so filling the widgets does not run their slots.
  // The list is filled in place because a QSignalBlocker can be moved but not copied. A widget
  // added to the form needs an entry here too, or a fill would look like a user's edit.
  const std::vector<QSignalBlocker> blockers = [&form] {
    std::vector<QSignalBlocker> list;
    for (QObject* widget : std::initializer_list<QObject*>{
             form.hardwareButton, form.softwareButton, form.deferredSSAOCheckBox, form.deferredFXAACheckBox,
             form.wireframeCheckBox, form.deferredEDCheckBox, form.mCheckBoxGround, form.hardwareInstancingCheckBox,
             form.maxCPU3DSpinBox, form.maxGPUSPinBox, form.maxTrianglesSpinBox, form.dynamicProfileCombo,
             form.contouringNone, form.contouringObjects, form.contouringEdges, form.noThreadsSpinBox,
             form.maxNoTrianglesSoftSpinBox, form.maxNoInstancesSoftSpinBox})
      list.emplace_back(widget);
    return list;
  }();

  (model.softwareEngine ? form.softwareButton : form.hardwareButton)->setChecked(true);
  // Stores the colour first, because both later calls of setBackgroundColorEnabled paint the
  // button from mBackgroundColor.
  setBackgroundColorButton(model.backgroundColor, true);
  form.deferredSSAOCheckBox->setChecked(model.useSSAO);
  form.deferredFXAACheckBox->setChecked(model.useFXAA);
  form.wireframeCheckBox->setChecked(model.useWireframe);
  form.deferredEDCheckBox->setChecked(model.useED);
  // Inverted here and again in updateModelFromWidgets: a ticked ground means the background is not
  // uniform.
  form.mCheckBoxGround->setChecked(!model.uniformBackground);
  emit stateChanged();
  // Called by hand, since the check box's own slot is blocked.
  setBackgroundColorEnabled(model.uniformBackground);

  form.hardwareInstancingCheckBox->setChecked(model.hardwareInstancing);
  form.maxCPU3DSpinBox->setValue(inUnits(model.maxCPUMemory, kMegabyte));
  form.maxGPUSPinBox->setValue(inUnits(model.maxGPUMemory, kMegabyte));
  form.maxTrianglesSpinBox->setValue(inUnits(model.maxTriangleCount, kMillion));
  // A profile without a matching item gives index -1, which leaves nothing selected and reads back
  // as 0.
  form.dynamicProfileCombo->setCurrentIndex(form.dynamicProfileCombo->findData(model.dynamicModelProfile));
  (!model.contouringEnabled ? form.contouringNone
   : model.contouringFastMode ? form.contouringObjects
                              : form.contouringEdges)
      ->setChecked(true);
  form.noThreadsSpinBox->setValue(model.softThreadCount);
  form.maxNoTrianglesSoftSpinBox->setValue(inUnits(model.softMaxLoadedTriangles, kThousand));
  form.maxNoInstancesSoftSpinBox->setValue(inUnits(model.softMaxLoadedInstances, 1));

  // Must be set before updateEngineVisibility, which reads it to choose the visible groups.
  mSoftwareEngine = model.softwareEngine;
  updateEngineVisibility();
}

void RendererSettingsPanel::updateModelFromWidgets(EngineSettingsModel& model) const {
  const Ui::RendererSettingsPanel& form = *mForm;
  // Taken from the member, because the button is painted grey while the colour is disabled.
  model.backgroundColor = mBackgroundColor;
  model.useSSAO = form.deferredSSAOCheckBox->isChecked();
  model.useFXAA = form.deferredFXAACheckBox->isChecked();
  model.useWireframe = form.wireframeCheckBox->isChecked();
  model.useED = form.deferredEDCheckBox->isChecked();
  model.uniformBackground = !form.mCheckBoxGround->isChecked();
  model.hardwareInstancing = form.hardwareInstancingCheckBox->isChecked();
  model.maxCPUMemory = fromUnits(form.maxCPU3DSpinBox->value(), kMegabyte);
  model.maxGPUMemory = fromUnits(form.maxGPUSPinBox->value(), kMegabyte);
  model.maxTriangleCount = fromUnits(form.maxTrianglesSpinBox->value(), kMillion);
  model.dynamicModelProfile = static_cast<DynamicModelProfile>(form.dynamicProfileCombo->currentData().toInt());
  model.softThreadCount = form.noThreadsSpinBox->value();
  // Three buttons stand for two flags: none gives false and false, objects true and true, edges
  // true and false.
  model.contouringEnabled = !form.contouringNone->isChecked();
  model.contouringFastMode = form.contouringObjects->isChecked();
  model.softMaxLoadedTriangles = fromUnits(form.maxNoTrianglesSoftSpinBox->value(), kThousand);
  model.softMaxLoadedInstances = fromUnits(form.maxNoInstancesSoftSpinBox->value(), 1);
  model.softwareEngine = mSoftwareEngine;
}

void RendererSettingsPanel::initializePanelWidgets() {
  EngineSettingsModel stored;
  stored.readSettings(getSettings());
  updateWidgetsFromModel(stored);
}

// Reads the settings again on each call, so the comparison is with what is stored now, not with a
// copy from when the panel opened.
bool RendererSettingsPanel::hasModifications() {
  EngineSettingsModel shown;
  updateModelFromWidgets(shown);
  EngineSettingsModel stored;
  stored.readSettings(getSettings());
  return shown.isDifferent(stored);
}

// Returns true only when the kind of engine changed, not whenever something was saved. The stored
// settings must be read before writeSettings; read afterwards, they would already hold the new
// engine and the change would go unnoticed.
bool RendererSettingsPanel::applySettings() {
  if (!hasModifications()) return false;
  EngineSettingsModel stored;
  stored.readSettings(getSettings());
  EngineSettingsModel shown;
  updateModelFromWidgets(shown);
  shown.writeSettings(getSettings());
  // The engine takes the settings once the dialog has finished.
  queuePluginSettingsApply(getApplication());
  return stored.softwareEngine != shown.softwareEngine;
}

bool RendererSettingsPanel::hasNonDefaultValues() {
  EngineSettingsModel shown;
  updateModelFromWidgets(shown);
  return shown.isDifferent(EngineSettingsModel());
}

// Changes the widgets only; nothing is stored until applySettings. updateWidgetsFromModel emits
// stateChanged before the spin boxes are filled, so the emit here tells listeners once the
// defaults are all in place.
void RendererSettingsPanel::resetToDefaults() {
  if (!hasNonDefaultValues()) return;
  EngineSettingsModel defaults;
  defaults.loadDefaults();
  updateWidgetsFromModel(defaults);
  emit stateChanged();
}

// Refills the form from the stored settings and reports whether there was anything to undo.
bool RendererSettingsPanel::cancelModifications() {
  if (!hasModifications()) return false;
  initializePanelWidgets();
  return true;
}

// With store false the button is repainted and the chosen colour stays as it was.
void RendererSettingsPanel::setBackgroundColorButton(const QColor& color, bool store) {
  if (store) mBackgroundColor = color;
  mForm->backgroundColorButton->setStyleSheet(QStringLiteral("QPushButton { background-color: ") + color.name() +
                                              QStringLiteral(" };"));
}

// A disabled button shows dark grey, but mBackgroundColor is untouched, so the chosen colour
// returns when the frame is enabled again.
void RendererSettingsPanel::setBackgroundColorEnabled(bool enabled) {
  mForm->backgroundColorFrame->setEnabled(enabled);
  setBackgroundColorButton(enabled ? mBackgroundColor : QColor(QStringLiteral("#373737")), false);
}

void RendererSettingsPanel::updateEngineVisibility() {
  Ui::RendererSettingsPanel& form = *mForm;
  form.hardwareContent->setVisible(!mSoftwareEngine);
  form.softwareContent->setVisible(mSoftwareEngine);
  form.performanceGPU->setVisible(!mSoftwareEngine);
  form.performanceCPU->setVisible(mSoftwareEngine);
  form.backgroundShowFrame->setVisible(!mSoftwareEngine);
  // Without the ground (software engine) the colour is always editable.
  setBackgroundColorEnabled(mSoftwareEngine || !form.mCheckBoxGround->isChecked());
}

// Qt connects these slots by name (on_, object name, signal) during setupUi, so renaming a widget
// in the form without its slot cuts the link with no compile error.
void RendererSettingsPanel::on_deferredSSAOCheckBox_stateChanged(int) { emit stateChanged(); }
void RendererSettingsPanel::on_deferredFXAACheckBox_stateChanged(int) { emit stateChanged(); }
void RendererSettingsPanel::on_wireframeCheckBox_stateChanged(int) { emit stateChanged(); }
void RendererSettingsPanel::on_deferredEDCheckBox_stateChanged(int) { emit stateChanged(); }
void RendererSettingsPanel::on_maxCPU3DSpinBox_valueChanged(int) { emit stateChanged(); }
void RendererSettingsPanel::on_maxGPUSPinBox_valueChanged(int) { emit stateChanged(); }
void RendererSettingsPanel::on_maxTrianglesSpinBox_valueChanged(int) { emit stateChanged(); }
void RendererSettingsPanel::on_dynamicProfileCombo_currentIndexChanged(int) { emit stateChanged(); }
void RendererSettingsPanel::on_contouringNone_clicked() { emit stateChanged(); }
void RendererSettingsPanel::on_contouringObjects_clicked() { emit stateChanged(); }
void RendererSettingsPanel::on_contouringEdges_clicked() { emit stateChanged(); }
void RendererSettingsPanel::on_noThreadsSpinBox_valueChanged(int) { emit stateChanged(); }
void RendererSettingsPanel::on_maxNoTrianglesSoftSpinBox_valueChanged(int) { emit stateChanged(); }
void RendererSettingsPanel::on_maxNoInstancesSoftSpinBox_valueChanged(int) { emit stateChanged(); }

// State 0 is Qt::Unchecked: without the ground the uniform colour applies and can be edited.
void RendererSettingsPanel::on_mCheckBoxGround_stateChanged(int state) {
  emit stateChanged();
  setBackgroundColorEnabled(state == 0);
}

void RendererSettingsPanel::on_backgroundColorButton_clicked() {
  const QColor color = qz::ColorDialog::GetColor(mBackgroundColor, false, this);
  // An invalid colour keeps the old one and emits nothing.
  if (!color.isValid()) return;
  setBackgroundColorButton(color, true);
  emit stateChanged();
}

// The member is set first, because updateEngineVisibility and any listener that calls
// hasModifications take the engine from it, not from the radio buttons.
void RendererSettingsPanel::on_hardwareButton_clicked() {
  mSoftwareEngine = false;
  updateEngineVisibility();
  emit stateChanged();
}

void RendererSettingsPanel::on_softwareButton_clicked() {
  mSoftwareEngine = true;
  updateEngineVisibility();
  emit stateChanged();
}

} // namespace kv::client
