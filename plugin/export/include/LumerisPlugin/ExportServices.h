#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <KalKernel/kalFrameUpdater.h>
#include <TaskCore/ExportServicesInterface.h>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

/// The plug-in's export services: the export formats, the profile manager
/// over the application's settings (`editExportProfilManager`, which the
/// plug-in gives its profile builders) and the current profile of each
/// kind. The export thread that runs geometry, metadata and picture exports
/// is not part of the plug-in yet: `exportItems` and `exportImage` log a
/// WARNING and queue nothing, and no thumbnail is made.
///
/// Owned by the plug-in, created by its GUI start with the application,
/// which must outlive it; GUI thread only. As a frame updater it is
/// registered with the application only between `installFrameUpdater` and
/// `removeFrameUpdater`, and the destructor removes it.
class LUMERISPLUGIN_EXPORT ExportServices : public ExportServicesInterface, public kal::kalFrameUpdater {
  Q_OBJECT

public:
  explicit ExportServices(kal::qzDMIApplication& application);
  ~ExportServices() override;

  /// A build was opened. The exports read the build when they start, so
  /// nothing is kept from one build to the next.
  void onBuildLoaded();

  /// The profile manager's current profile of the kind, or null.
  const ExportProfilModelInterface* getCurrentGeometricProfil() override;
  const ExportProfilModelInterface* getCurrentMetadataProfil() override;
  const ExportProfilModelInterface* getCurrentImageProfil() override;

  void exportItems(const std::vector<tExportItem>& items, const ExportProfilModelInterface* geometricProfil,
                   const ExportProfilModelInterface* metadataProfil, bool flag, tFrameUpdaterCallback callback,
                   void* data) override;
  void exportImage(const tImageExportItem& item, const ExportProfilModelInterface* imageProfil,
                   bool flag) override;
  /// False, pixmap untouched: there is no export renderer yet.
  bool generateThumbnail(QPixmap& pixmap, float aspectRatio) override;
  /// The application's answer (false when already or not registered).
  bool installFrameUpdater() override;
  bool removeFrameUpdater() override;

  /// Nothing runs yet, so there is nothing to follow or to cancel.
  void onFrameUpdate() override;
  void cancelTreatment() override;

private:
  kal::qzDMIApplication& mApplication;
};

} // namespace kv::client
