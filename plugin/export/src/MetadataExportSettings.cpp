/*
 * Builds a tab for metadata export profiles out of two panels, one for the metadata settings and
 * one for post-processing. newProfil creates a profile, showProfil spreads it over both panels and
 * writeProfil gathers it from them again, each panel handling its own part of the same object. A
 * stateChanged signal from either panel leads to applyModification.
 */
#include <LumerisPlugin/MetadataExportSettings.h>

#include <LumerisWidgets/MetadataSettings.h>
#include <LumerisWidgets/PostProcessSettings.h>
#include <TaskCore/MetadataProfilModel.h>

#include <QVBoxLayout>

namespace kv::client {

namespace {
// The strings are matched to the members of Texts by position, so their order matters.
// QT_TRANSLATE_NOOP marks a string for extraction and leaves it untranslated here.
const ExportSettingTabBase::Texts cTexts{
    "MetadataExportSettings",
    QT_TRANSLATE_NOOP("MetadataExportSettings", "Export Metadata"),
    QT_TRANSLATE_NOOP("MetadataExportSettings", "METADATA"),
    QT_TRANSLATE_NOOP("", "Remove metada export profile"),
    QT_TRANSLATE_NOOP("", "Unable to remove the last user metada export profile"),
    QT_TRANSLATE_NOOP("MetadataExportSettings", "Create new metadata export profile"),
    QT_TRANSLATE_NOOP("MetadataExportSettings", "Duplicate metadata geometric profile"),
    QT_TRANSLATE_NOOP("", "Save metadata export profile"),
};
} // namespace

MetadataExportSettings::MetadataExportSettings(kal::qzDMIApplication* application,
                                               ExportServicesInterface* exportServices,
                                               QWidget* parent, Qt::WindowFlags flags)
    : ExportSettingTabBase(MetadataProfilModel::cProfilType, cTexts, application, exportServices,
                           parent, flags),
      mSettings(new MetadataSettings(this)), mPostProcessSettings(new PostProcessSettings(this)) {
  setObjectName(QStringLiteral("MetadataExportSettings"));
  // The metadata tab takes no class of the style sheet.
  setProperty("class", QVariant());
  mSettings->setObjectName(QStringLiteral("metadataSettings"));
  mPostProcessSettings->setObjectName(QStringLiteral("postprocessSettings"));
  editLayout()->addWidget(mSettings);
  editLayout()->addWidget(mPostProcessSettings);
  // Both panels are initialized before their signals are connected, so a stateChanged emitted
  // during this setup does not reach applyModification.
  mSettings->initializeMetadataSettings(application, exportServices, false);
  mPostProcessSettings->initializePostProcessSettings(application);
  connect(mSettings, &MetadataSettings::stateChanged, this,
          &MetadataExportSettings::applyModification);
  connect(mPostProcessSettings, &PostProcessSettings::stateChanged, this,
          &MetadataExportSettings::applyModification);
  finishForm();
}

MetadataExportSettings::~MetadataExportSettings() = default;

// Hands the new object to the caller and keeps no pointer to it.
ExportProfilModelInterface* MetadataExportSettings::newProfil() const {
  return new MetadataProfilModel();
}

void MetadataExportSettings::showProfil(const ExportProfilModelInterface& profile) {
  // The cast is unchecked: the profile has to be a MetadataProfilModel, the type newProfil
  // creates.
  mSettings->applyModel(static_cast<const MetadataProfilModel&>(profile), true);
  mPostProcessSettings->applyModel(profile);
}

void MetadataExportSettings::setPanelsEnabled(bool enabled) {
  mSettings->setEnabled(enabled);
  mPostProcessSettings->setEnabled(enabled);
}

void MetadataExportSettings::writeProfil(ExportProfilModelInterface& profile) {
  bool exported = true;
  // The value left in exported is not read; the profile alone carries the result.
  mSettings->applyModification(&static_cast<MetadataProfilModel&>(profile), exported);
  mPostProcessSettings->applyModification(&profile);
}

} // namespace kv::client
