#pragma once

#include <LumerisTasks/DatapackageProfilModel.h>
#include <LumerisTasks/LumerisTasksExport.h>

#include <KalKernel/kalAction.h>
#include <TaskCore/ExportServicesInterface.h>

#include <QPointer>
#include <QVariantMap>

#include <vector>

namespace kv::asset {
class Container;
}

namespace kv::client {

struct ServicesInterface;

/// "DatapackageExportAction" ("Export datapackage"): writes a data package
/// for the export buckets of a data-package task: a folder named after the
/// requested file, holding one geometry file (and, when the profile asks
/// for it, one bill-of-materials file) per bucket, and the package's JSON
/// description at the file to be written. The folder and the description
/// are written inside the trigger; the bucket files are jobs handed to the
/// export services, whose completion callback starts the profile's
/// post-export program. Registers the format "Format_Datapackage" for its
/// lifetime.
///
/// The services are not owned and must outlive the next trigger and its
/// callback; the container is not owned either, and one destroyed before
/// the trigger reads it ends the export with finished(); the profile is
/// copied. The library owns the action. GUI thread only.
class LUMERISTASKS_EXPORT DatapackageExportAction : public kal::kalAction {
  Q_OBJECT

public:
  static const QByteArray cFormatId;

  DatapackageExportAction(ServicesInterface* services, kal::kalActionManager* manager);
  ~DatapackageExportAction() override;

  /// What the next trigger exports. A result extension of either nested
  /// profile is cleared (logged): the package names its own files.
  void setData(kv::asset::Container* container,
               const ExportServicesInterface::ExportFileNames& fileNames,
               const DatapackageProfilModel& profile);

  const DatapackageProfilModel& getProfil() const { return mProfil; }

  /// The package folder of a requested path: made absolute against the
  /// working folder, then its folder, "/", its base name and "/".
  static QString PackageFolder(const QString& requestedPath);
  /// The package's JSON description for the items, whose file paths are
  /// made relative to `folder`.
  static QVariantMap BuildDescription(const kv::asset::Container& container,
                                      const std::vector<ExportServicesInterface::tExportItem>& items,
                                      const QString& folder, bool withMetadata);

signals:
  /// Ends every run: at once when it stops early, after the post-export
  /// program otherwise.
  void finished();
  /// Declared for the export's callers; this action never cancels.
  void canceled();

protected slots:
  void onTriggered();

private:
  /// The export services' completion callback; `data` is the action.
  static bool OnGeometryAndBomExportDone(bool, bool, void* data, bool&);
  void onGeometryAndBomExportDone();
  void showStatus(const char* text);

  ServicesInterface* mServices;
  /// Null once the container is destroyed, also while the trigger lets
  /// pending events run: the export then ends.
  QPointer<kv::asset::Container> mContainer;
  ExportServicesInterface::ExportFileNames mFileNames;
  DatapackageProfilModel mProfil;
};

} // namespace kv::client
