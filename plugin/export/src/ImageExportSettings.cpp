/*
 * Builds the settings tab for image export profiles from an image panel and a post-processing
 * panel placed one below the other. Edits in either panel lead to applyModification, and the
 * overrides let the base class move profile data into the panels and back without knowing the
 * concrete profile type.
 */
#include <LumerisPlugin/ImageExportSettings.h>

#include <LumerisWidgets/ImageSettings.h>
#include <LumerisWidgets/PostProcessSettings.h>
#include <TaskCore/ImageProfilModel.h>

#include <QVBoxLayout>

namespace kv::client {

namespace {
// Handed to the base class, which is shared with other tabs, so that the wording specific to
// images stays here. The macros leave the literals untranslated.
const ExportSettingTabBase::Texts cTexts{
    "ImageExportSettings",
    QT_TRANSLATE_NOOP("ImageExportSettings", "Import Image"),
    QT_TRANSLATE_NOOP("ImageExportSettings", "IMAGE"),
    QT_TRANSLATE_NOOP("", "Remove image export profile"),
    QT_TRANSLATE_NOOP("", "Unable to remove the last user image export profile"),
    QT_TRANSLATE_NOOP("ImageExportSettings", "Create new image export profile"),
    QT_TRANSLATE_NOOP("ImageExportSettings", "Duplicate export image profile"),
    QT_TRANSLATE_NOOP("", "Save image export profile"),
};
} // namespace

ImageExportSettings::ImageExportSettings(kal::qzDMIApplication* application,
                                         ExportServicesInterface* exportServices, QWidget* parent,
                                         Qt::WindowFlags flags)
    : ExportSettingTabBase(ImageProfilModel::cProfilType, cTexts, application, exportServices,
                           parent, flags),
      mSettings(new ImageSettings(this)), mPostProcessSettings(new PostProcessSettings(this)) {
  setObjectName(QStringLiteral("ImageExportSettings"));
  mSettings->setObjectName(QStringLiteral("imageSettings"));
  mPostProcessSettings->setObjectName(QStringLiteral("postprocessSettings"));
  editLayout()->addWidget(mSettings);
  editLayout()->addWidget(mPostProcessSettings);
  // Connecting comes after this initialization on purpose: a stateChanged sent during the setup
  // must not be taken for an edit of a profile. Both panels have this tab as parent, so Qt deletes
  // them with it.
  mSettings->initializeImageSettings(application, exportServices, false);
  mPostProcessSettings->initializePostProcessSettings(application);
  connect(mSettings, &ImageSettings::stateChanged, this, &ImageExportSettings::applyModification);
  connect(mPostProcessSettings, &PostProcessSettings::stateChanged, this,
          &ImageExportSettings::applyModification);
  finishForm();
}

ImageExportSettings::~ImageExportSettings() = default;

// Must return the type that showProfil and writeProfil cast to; ownership of the new object goes
// to the caller.
ExportProfilModelInterface* ImageExportSettings::newProfil() const {
  return new ImageProfilModel();
}

void ImageExportSettings::showProfil(const ExportProfilModelInterface& profile) {
  mSettings->applyModel(static_cast<const ImageProfilModel&>(profile));
  mPostProcessSettings->applyModel(profile);
}

void ImageExportSettings::setPanelsEnabled(bool enabled) {
  mSettings->setEnabled(enabled);
  mPostProcessSettings->setEnabled(enabled);
}

// Each panel stores its own part of the settings, and the image panel needs the concrete type,
// hence the unchecked cast. A profile of another type would be undefined behaviour.
void ImageExportSettings::writeProfil(ExportProfilModelInterface& profile) {
  mSettings->applyModification(&static_cast<ImageProfilModel&>(profile));
  mPostProcessSettings->applyModification(&profile);
}

} // namespace kv::client
