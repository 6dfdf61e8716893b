/*
 * Builds the settings form for presentation export profiles by placing an image panel and a
 * post-processing panel on top of the generic export tab. The constructor creates both panels,
 * initializes them, and routes their change signals into one applyModification() slot.
 * showProfil() carries values from a profile into the panels and writeProfil() carries them back,
 * so the two must cover the same settings. Image settings live in a sub-profile of the
 * presentation profile, while post-processing works on the profile itself.
 */
#include <LumerisTasks/PresentationExportSettingTab.h>

#include <LumerisTasks/PresentationProfilModel.h>

#include <LumerisWidgets/ImageSettings.h>
#include <LumerisWidgets/PostProcessSettings.h>

#include <QCoreApplication>
#include <QVBoxLayout>

namespace kv::client {

namespace {
// QT_TRANSLATE_NOOP only marks a string for extraction and yields the source text, so this table
// holds untranslated strings.
const ExportSettingTabBase::Texts cTexts{
    "PresentationExportSettingTab",
    QT_TRANSLATE_NOOP("PresentationExportSettingTab", "Export Presentation Settings"),
    QT_TRANSLATE_NOOP("PresentationExportSettingTab", "PRESENTATION"),
    QT_TRANSLATE_NOOP("", "Remove presentation export profile"),
    QT_TRANSLATE_NOOP("", "Unable to remove the last user presentation export profile"),
    QT_TRANSLATE_NOOP("PresentationExportSettingTab", "Create new presentation export profile"),
    QT_TRANSLATE_NOOP("PresentationExportSettingTab", "Duplicate export presentation profile"),
    QT_TRANSLATE_NOOP("", "Save presentation export profile"),
};
} // namespace

PresentationExportSettingTab::PresentationExportSettingTab(kal::qzDMIApplication* application,
                                                           ExportServicesInterface* exportServices,
                                                           QWidget* parent, Qt::WindowFlags flags)
    : ExportSettingTabBase(PresentationProfilModel::cProfilType, cTexts, application,
                           exportServices, parent, flags) {
  // The section's combo is never read: presentations are written in one
  // format.
  qz::qzComboBox* unusedFormats = nullptr;
  mFormatSection = addFormatSection(
      QCoreApplication::translate("PresentationExportSettingTab", "Presentation"), unusedFormats);
  mImageSettings = new ImageSettings(this);
  mImageSettings->setObjectName(QStringLiteral("imageSettings"));
  mPostProcessSettings = new PostProcessSettings(this);
  mPostProcessSettings->setObjectName(QStringLiteral("postprocessSettings"));
  editLayout()->addWidget(mImageSettings);
  editLayout()->addWidget(mPostProcessSettings);
  mImageSettings->initializeImageSettings(application, exportServices, true);
  mPostProcessSettings->initializePostProcessSettings(application);
  // Connected after both panels are initialized, so signals they emit while being filled with
  // initial values do not reach applyModification().
  connect(mImageSettings, &ImageSettings::stateChanged, this,
          &PresentationExportSettingTab::applyModification);
  connect(mPostProcessSettings, &PostProcessSettings::stateChanged, this,
          &PresentationExportSettingTab::applyModification);
  finishForm();
}

PresentationExportSettingTab::~PresentationExportSettingTab() = default;

ExportProfilModelInterface* PresentationExportSettingTab::newProfil() const {
  // Allocates a fresh profile and keeps no pointer to it, so releasing it is up to the caller.
  return new PresentationProfilModel();
}

void PresentationExportSettingTab::showProfil(const ExportProfilModelInterface& profile) {
  // The cast is unchecked: it relies on this tab handling only the cProfilType passed to the base
  // constructor.
  mImageSettings->applyModel(static_cast<const PresentationProfilModel&>(profile).getImageProfil());
  mPostProcessSettings->applyModel(profile);
}

void PresentationExportSettingTab::setPanelsEnabled(bool enabled) {
  mFormatSection->setEnabled(enabled);
  mImageSettings->setEnabled(enabled);
}

void PresentationExportSettingTab::writeProfil(ExportProfilModelInterface& profile) {
  mImageSettings->applyModification(
      &static_cast<PresentationProfilModel&>(profile).editImageProfil());
  mPostProcessSettings->applyModification(&profile);
}

} // namespace kv::client
