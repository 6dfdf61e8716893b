/*
 * Supplies the datapackage form for the shared export settings tab: panels for geometry, metadata
 * and post-processing sit below the profile bar that ExportSettingTabBase builds. A selected
 * profile flows from the base class through showProfil into the panels. An edit flows back when a
 * panel's stateChanged reaches applyModification, which has writeProfil store the panels in the
 * selected profile if it is writable. The constructor must add and name the panels before
 * finishForm, which closes the layout and connects slots by object name.
 */
#include <LumerisTasks/DatapackageExportSettingTab.h>

#include <LumerisTasks/DatapackageProfilModel.h>

#include <LumerisWidgets/GeometricSettings.h>
#include <LumerisWidgets/MetadataSettings.h>
#include <LumerisWidgets/PostProcessSettings.h>

#include <QVBoxLayout>

namespace kv::client {

namespace {
// The entries are positional. The base class looks up the ones marked with the class context
// through that context, and the two removal texts and the dialog title through its Translated
// helper. An entry marked under the wrong context would stay untranslated.
const ExportSettingTabBase::Texts cTexts{
    "DatapackageExportSettingTab",
    QT_TRANSLATE_NOOP("DatapackageExportSettingTab", "Export Datapackage Settings"),
    QT_TRANSLATE_NOOP("DatapackageExportSettingTab", "DATAPACKAGE"),
    QT_TRANSLATE_NOOP("", "Remove datapackage export profile"),
    QT_TRANSLATE_NOOP("", "Unable to remove the last user datapackage export profile"),
    QT_TRANSLATE_NOOP("DatapackageExportSettingTab", "Create new datapackage export profile"),
    QT_TRANSLATE_NOOP("DatapackageExportSettingTab", "Duplicate datapackage geometric profile"),
    QT_TRANSLATE_NOOP("", "Save datapackage export profile"),
};
} // namespace

DatapackageExportSettingTab::DatapackageExportSettingTab(kal::qzDMIApplication* application,
                                                         ExportServicesInterface* exportServices,
                                                         QWidget* parent, Qt::WindowFlags flags)
    : ExportSettingTabBase(DatapackageProfilModel::cProfilType, cTexts, application, exportServices,
                           parent, flags),
      mGeometricSettings(new GeometricSettings(this)),
      mMetadataSettings(new MetadataSettings(this)),
      mPostProcessSettings(new PostProcessSettings(this)) {
  mGeometricSettings->setObjectName(QStringLiteral("geometricSettings"));
  mMetadataSettings->setObjectName(QStringLiteral("metadataSettings"));
  mPostProcessSettings->setObjectName(QStringLiteral("postprocessSettings"));
  for (QWidget* panel :
       std::initializer_list<QWidget*>{mGeometricSettings, mMetadataSettings, mPostProcessSettings})
    editLayout()->addWidget(panel);
  mGeometricSettings->initializeGeometricSettings(application, exportServices);
  mMetadataSettings->initializeMetadataSettings(application, exportServices, true);
  mPostProcessSettings->initializePostProcessSettings(application);
  // Connected after the initialize calls, so that signals raised during that setup are not taken
  // for user edits.
  connect(mGeometricSettings, &GeometricSettings::stateChanged, this,
          &DatapackageExportSettingTab::applyModification);
  connect(mMetadataSettings, &MetadataSettings::stateChanged, this,
          &DatapackageExportSettingTab::applyModification);
  connect(mPostProcessSettings, &PostProcessSettings::stateChanged, this,
          &DatapackageExportSettingTab::applyModification);
  finishForm();
}

DatapackageExportSettingTab::~DatapackageExportSettingTab() = default;

ExportProfilModelInterface* DatapackageExportSettingTab::newProfil() const {
  return new DatapackageProfilModel();
}

void DatapackageExportSettingTab::showProfil(const ExportProfilModelInterface& profile) {
  // The cast is unchecked: applyModel in the base has already compared the profile type, and any
  // new caller must do the same.
  const auto& package = static_cast<const DatapackageProfilModel&>(profile);
  mGeometricSettings->applyModel(package.getGeometricProfil());
  mMetadataSettings->applyModel(package.getMetadataProfil(), package.getExportBom());
  mPostProcessSettings->applyModel(package);
}

void DatapackageExportSettingTab::setPanelsEnabled(bool enabled) {
  mGeometricSettings->setEnabled(enabled);
  mMetadataSettings->setEnabled(enabled);
  mPostProcessSettings->setEnabled(enabled);
}

void DatapackageExportSettingTab::writeProfil(ExportProfilModelInterface& profile) {
  auto& package = static_cast<DatapackageProfilModel&>(profile);
  mGeometricSettings->applyModification(&package.editGeometricProfil());
  // The flag belongs to the package, not to the metadata profile, so it travels beside it.
  // Starting from the stored value keeps that value if the panel leaves it alone.
  bool exportBom = package.getExportBom();
  mMetadataSettings->applyModification(&package.editMetadataProfil(), exportBom);
  package.setExportBom(exportBom);
  mPostProcessSettings->applyModification(&package);
}

} // namespace kv::client
