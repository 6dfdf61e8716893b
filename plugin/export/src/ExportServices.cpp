#include <LumerisPlugin/ExportServices.h>

#include "PluginLog.h"

#include <KalKernel/qzDMIApplication.h>
#include <TaskCore/ExportProfilManager.h>
#include <TaskCore/GeometricProfilModel.h>
#include <TaskCore/ImageProfilModel.h>
#include <TaskCore/MetadataProfilModel.h>

#include <QSettings>

namespace kv::client {

ExportServices::ExportServices(kal::qzDMIApplication& application)
    : ExportServicesInterface(application.getSettings()), mApplication(application) {}

ExportServices::~ExportServices() { mApplication.removeFrameUpdater(this); }

void ExportServices::onBuildLoaded() {}

const ExportProfilModelInterface* ExportServices::getCurrentGeometricProfil() {
  return getExportProfilManager()->getCurrentProfilModel(GeometricProfilModel::cProfilType);
}

const ExportProfilModelInterface* ExportServices::getCurrentMetadataProfil() {
  return getExportProfilManager()->getCurrentProfilModel(MetadataProfilModel::cProfilType);
}

const ExportProfilModelInterface* ExportServices::getCurrentImageProfil() {
  return getExportProfilManager()->getCurrentProfilModel(ImageProfilModel::cProfilType);
}

void ExportServices::exportItems(const std::vector<tExportItem>& items,
                                 const ExportProfilModelInterface* geometricProfil,
                                 const ExportProfilModelInterface* metadataProfil, bool, tFrameUpdaterCallback,
                                 void*) {
  // Nothing asked, nothing to refuse.
  if (items.empty() || (!geometricProfil && !metadataProfil)) return;
  pluginlog::Line(qz::WARNING) << "Export of " << items.size()
                               << " item(s) not started: no export thread in this version";
}

void ExportServices::exportImage(const tImageExportItem&, const ExportProfilModelInterface*, bool) {
  pluginlog::Line(qz::WARNING) << "Screenshot not taken: no export thread in this version";
}

bool ExportServices::generateThumbnail(QPixmap&, float) { return false; }

bool ExportServices::installFrameUpdater() { return mApplication.installFrameUpdater(this); }

bool ExportServices::removeFrameUpdater() { return mApplication.removeFrameUpdater(this); }

void ExportServices::onFrameUpdate() {}

void ExportServices::cancelTreatment() {}

} // namespace kv::client
