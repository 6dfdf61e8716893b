/*
 * Joins a geometry panel and a post-processing panel into one settings tab for geometric export
 * profiles. The base class drives the form and calls the overrides to create a profile, show it,
 * enable the panels or write the edits back. A change in either panel arrives at
 * applyModification.
 */
#include <LumerisPlugin/GeometricExportSettings.h>

#include <LumerisWidgets/GeometricSettings.h>
#include <LumerisWidgets/PostProcessSettings.h>
#include <TaskCore/GeometricProfilModel.h>

#include <QVBoxLayout>

namespace kv::client {

namespace {
// QT_TRANSLATE_NOOP only marks the texts for extraction and leaves the literals unchanged, so they
// still have to be translated where they are shown.
const ExportSettingTabBase::Texts cTexts{
    "GeometricExportSettings",
    QT_TRANSLATE_NOOP("GeometricExportSettings", "Geometric Export"),
    QT_TRANSLATE_NOOP("GeometricExportSettings", "GEOMETRY"),
    QT_TRANSLATE_NOOP("", "Remove geometric export profile"),
    QT_TRANSLATE_NOOP("", "Unable to remove the last user geometric export profile"),
    QT_TRANSLATE_NOOP("GeometricExportSettings", "Create new geometric export profile"),
    QT_TRANSLATE_NOOP("GeometricExportSettings", "Duplicate export geometric profile"),
    QT_TRANSLATE_NOOP("", "Save geometric export profile"),
};
} // namespace

GeometricExportSettings::GeometricExportSettings(kal::qzDMIApplication* application,
                                                 ExportServicesInterface* exportServices,
                                                 QWidget* parent, Qt::WindowFlags flags)
    : ExportSettingTabBase(GeometricProfilModel::cProfilType, cTexts, application, exportServices,
                           parent, flags),
      mSettings(new GeometricSettings(this)), mPostProcessSettings(new PostProcessSettings(this)) {
  setObjectName(QStringLiteral("GeometricExportSettings"));
  mSettings->setObjectName(QStringLiteral("geometrySettings"));
  mPostProcessSettings->setObjectName(QStringLiteral("postprocessSettings"));
  editLayout()->addWidget(mSettings);
  editLayout()->addWidget(mPostProcessSettings);
  // Both panels are initialized before their signals are connected, so changes they announce while
  // being filled do not reach applyModification. finishForm comes last, when the form is complete.
  mSettings->initializeGeometricSettings(application, exportServices);
  mPostProcessSettings->initializePostProcessSettings(application);
  connect(mSettings, &GeometricSettings::stateChanged, this,
          &GeometricExportSettings::applyModification);
  connect(mPostProcessSettings, &PostProcessSettings::stateChanged, this,
          &GeometricExportSettings::applyModification);
  finishForm();
}

GeometricExportSettings::~GeometricExportSettings() = default;

// The caller gets a raw pointer to a new object and has to take ownership, as nothing is kept
// here.
ExportProfilModelInterface* GeometricExportSettings::newProfil() const {
  return new GeometricProfilModel();
}

// The cast is unchecked: it relies on the tab receiving only profiles of the type newProfil
// creates. The post-processing panel works on the interface and needs no cast.
void GeometricExportSettings::showProfil(const ExportProfilModelInterface& profile) {
  mSettings->applyModel(static_cast<const GeometricProfilModel&>(profile));
  mPostProcessSettings->applyModel(profile);
}

void GeometricExportSettings::setPanelsEnabled(bool enabled) {
  mSettings->setEnabled(enabled);
  mPostProcessSettings->setEnabled(enabled);
}

// Counterpart of showProfil with the same demand on the profile type. Both panels write into the
// same object, one after the other.
void GeometricExportSettings::writeProfil(ExportProfilModelInterface& profile) {
  mSettings->applyModification(&static_cast<GeometricProfilModel&>(profile));
  mPostProcessSettings->applyModification(&profile);
}

} // namespace kv::client
