/*
 * Builds the form for editing an annotation export profile: a format combo box and a block of
 * post-processing settings laid over a shared base tab. A profile's values go into the widgets
 * through showProfil and come back through writeProfil, and both rely on the format name stored as
 * data behind each combo entry. User edits are reported outwards, by applyModification for the
 * post-processing part and by stateChanged for the format.
 */
#include <LumerisTasks/MetaAnnotationExportSettingTab.h>

#include <LumerisTasks/MetaAnnotationProfilModel.h>

#include <LumerisWidgets/PostProcessSettings.h>

#include <TaskCore/ExportServicesInterface.h>
#include <qzGlView/qzComboBox.h>

#include <QCoreApplication>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kv::client {

namespace {
const ExportSettingTabBase::Texts cTexts{
    "MetaAnnotationExportSettingTab",
    QT_TRANSLATE_NOOP("MetaAnnotationExportSettingTab", "Export Annotation Settings"),
    QT_TRANSLATE_NOOP("MetaAnnotationExportSettingTab", "ANNOTATIONS"),
    QT_TRANSLATE_NOOP("", "Remove annotations export profile"),
    QT_TRANSLATE_NOOP("", "Unable to remove the last user annotations export profile"),
    QT_TRANSLATE_NOOP("MetaAnnotationExportSettingTab", "Create new annotations export profile"),
    QT_TRANSLATE_NOOP("MetaAnnotationExportSettingTab", "Duplicate export annotations profile"),
    QT_TRANSLATE_NOOP("", "Save annotations export profile"),
};
} // namespace

MetaAnnotationExportSettingTab::MetaAnnotationExportSettingTab(
    kal::qzDMIApplication* application, ExportServicesInterface* exportServices, QWidget* parent,
    Qt::WindowFlags flags)
    : ExportSettingTabBase(MetaAnnotationProfilModel::cProfilType, cTexts, application,
                           exportServices, parent, flags) {
  mFormatSection = addFormatSection(
      QCoreApplication::translate("MetaAnnotationExportSettingTab", "Annotations"), mFormatCombo);
  mPostProcessSettings = new PostProcessSettings(this);
  mPostProcessSettings->setObjectName(QStringLiteral("postprocessSettings"));
  editLayout()->addWidget(mPostProcessSettings);
  mFormatCombo->clearCombo();
  // The format name goes in as the entry's data and the description only as its label. Without
  // export services the labels are empty, but showProfil and writeProfil still work since they use
  // the data.
  for (const QByteArray& format : MetaAnnotationProfilModel::GetExtensions())
    mFormatCombo->addItem(exportServices ? exportServices->getExtensionDescription(format, false)
                                         : QString(),
                          format);
  mPostProcessSettings->initializePostProcessSettings(application);
  connect(mPostProcessSettings, &PostProcessSettings::stateChanged, this,
          &MetaAnnotationExportSettingTab::applyModification);
  finishForm();
}

MetaAnnotationExportSettingTab::~MetaAnnotationExportSettingTab() = default;

// Each call allocates a fresh profile and this class keeps no pointer to it.
ExportProfilModelInterface* MetaAnnotationExportSettingTab::newProfil() const {
  return new MetaAnnotationProfilModel();
}

void MetaAnnotationExportSettingTab::showProfil(const ExportProfilModelInterface& profile) {
  {
    // Setting the index in code emits currentIndexChanged just as a user's choice does; blocking
    // it keeps loading a profile from looking like an edit. A format the combo does not list gives
    // index -1, so the combo ends up with no selection.
    const QSignalBlocker blocker(mFormatCombo);
    mFormatCombo->setCurrentIndex(mFormatCombo->findData(profile.getFormatName()));
  }
  mPostProcessSettings->applyModel(profile);
}

void MetaAnnotationExportSettingTab::setPanelsEnabled(bool enabled) {
  mFormatSection->setEnabled(enabled);
}

void MetaAnnotationExportSettingTab::writeProfil(ExportProfilModelInterface& profile) {
  // With no entry chosen the profile keeps its format rather than losing it.
  if (mFormatCombo->currentIndex() >= 0)
    profile.setFormatName(mFormatCombo->currentData().toByteArray());
  mPostProcessSettings->applyModification(&profile);
}

void MetaAnnotationExportSettingTab::on_formatComboBox_currentIndexChanged(int) {
  emit stateChanged();
}

} // namespace kv::client
