#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <LumerisPlugin/ExportColourBuffer.h>
#include <LumerisPlugin/ExportGeometryRetriever.h>
#include <LumerisPlugin/ExportStructureBuilder.h>
#include <LumerisPlugin/RetrieveBomOfHierarchy.h>
#include <LumerisPlugin/WorkerThread.h>

#include <TaskCore/HierarchyExportResult.h>
#include <TaskCore/IdVectors.h>

#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <QMap>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kal {
class qzDMIApplication;
}
namespace of {
class ofGeometricDbCache;
}
namespace ofLoader {
class GeometricDataRetrieverInterface;
class ResourceRequestClient;
} // namespace ofLoader
namespace qz {
class qzProgressNotifierInterface;
}

namespace kv::client {

class FilterSolver;
class UseCaseSolver;
class VisibilityContext;

/// The worker that turns one export request into files: it asks the
/// database for the hierarchy of the exported part instances, the
/// customisation script for their bill-of-materials data, builds the
/// product structure, fetches and simplifies its geometry, writes the main
/// and metadata files through the mesh manager and starts the profiles'
/// post-export commands. One result per job: status 1 when the export
/// finished, 0 otherwise, with `getLastError` telling the user why.
///
/// Owned by the export services. Jobs run on the worker thread; the
/// constructor, the destructor, `reset` and `getLastError` (after the job's
/// result was taken) run on the GUI thread. Until the first `reset` after a
/// build load every job fails with "ExportThread, loader is not ready".
class LUMERISPLUGIN_EXPORT ExportThread : public WorkerThread {
public:
  /// Paths, formats and options of one job; a plain value.
  struct LUMERISPLUGIN_EXPORT ExportJobSettings {
    /// Absolute folder of the exported files, UTF-8.
    std::string outputDirectory;
    /// File name without extension shared by the exported files, UTF-8.
    std::string baseName;
    /// Extension of the product-structure file of a composite format.
    std::string structureExtension;
    qz::qzVariant::qzVariantMapImpl structureOptions;
    /// Extension of the geometry file or leaf files; empty: no geometry.
    std::string geometryExtension;
    qz::qzVariant::qzVariantMapImpl geometryOptions;
    /// Started after the main file was written; empty: none.
    QString geometryCommandLine;
    /// 1 names the nodes after their instance ids.
    std::int32_t nodeNaming = 0;
    /// Extension of the metadata file; empty: no metadata file.
    std::string metadataExtension;
    qz::qzVariant::qzVariantMapImpl metadataOptions;
    /// Started after the metadata file was written; empty: none.
    QString metadataCommandLine;
    /// The paths put into the two commands, UTF-8 and run together: a double
    /// quote in them, as in the folder or base name, refuses the commands.
    std::string commandPaths;
    /// Ratio kept by the simplification; 0 or less: none.
    float simplification = 1.0f;
    /// From build units to the export unit.
    double worldUnitsFactor = 1.0;
  };

  /// One exported item. The source of the parts is, first that applies:
  /// `solvers`, `visibilityContext` when `partInstances` holds no id,
  /// `partInstances`. The pointers are not owned and must outlive the job.
  struct LUMERISPLUGIN_EXPORT ExportJob : public WorkerThread::JobInterface {
    ~ExportJob() override;
    VisibilityContext* visibilityContext = nullptr;
    std::vector<const FilterSolver*> solvers;
    kv::tPIIDVector partInstances;
    ExportJobSettings settings;
    /// Colour snapshot to apply; 0: none.
    std::int32_t colourBufferId = 0;
  };

  /// The solver of the hierarchy queries comes from the database adapter,
  /// at the first `reset`. A non-zero `disabled` refuses every job.
  ExportThread(kal::qzDMIApplication& application, int disabled);
  /// Solves the hierarchy queries on `solver`, which must accept calls from
  /// the worker thread, and fetches geometry through `retriever` (borrowed,
  /// kept across resets) in place of the display's.
  ExportThread(kal::qzDMIApplication& application, int disabled, std::unique_ptr<UseCaseSolver> solver,
               ofLoader::GeometricDataRetrieverInterface* retriever);
  ~ExportThread() override;

  /// The user-readable text of the last failure; empty after a success.
  std::string getLastError() const { return mLastError; }

  /// Snapshots the colours the display shows (ExportColourSnapshot) under a
  /// new id, which jobs name in `colourBufferId`; 0 without the plug-in or
  /// its display. GUI thread, while no job is queued or running: the worker
  /// reads the buffers without a lock.
  std::int32_t createColourBuffer();
  /// Drops every colour buffer (ids start again at 1) when no job is queued
  /// or running; otherwise does nothing. GUI thread.
  void clearColourBuffers();

  /// The weights of the seven steps of a job with these settings.
  static std::vector<double> StepWeights(const ExportJobSettings& settings);

protected:
  std::unique_ptr<ResultInterface> processJob(JobInterface& job) override;
  /// Copies the customisation script, makes the work folder and takes the
  /// loaded build's geometric cache and the display's request client.
  void onReset() override;

private:
  bool runJob(const ExportJob& job);
  /// The hierarchy of the job's parts; false when cancelled, failed or empty.
  bool retrieveHierarchy(const ExportJob& job, std::vector<kv::HierarchyExportResult>& hierarchy);
  /// The bill-of-materials records of the hierarchy, through the job's own
  /// customisation script.
  bool retrievePartMetadata(const std::vector<kv::HierarchyExportResult>& hierarchy, tBomParts& parts,
                            tBomInstances& instances);
  bool instanciatePs(const std::vector<kv::HierarchyExportResult>& hierarchy, tBomParts& parts,
                     tBomInstances& instances, qz::qzPointer<qz::qzNode>& root,
                     ExportStructureBuilder::tGeometryMap& geometry, std::int32_t colourBufferId);
  bool retrieve3dData(ExportStructureBuilder::tGeometryMap& geometry);
  bool simplifyGeometry(ExportStructureBuilder::tGeometryMap& geometry);
  bool attachGeomToPs(ExportStructureBuilder::tGeometryMap& geometry);
  ExportGeometryRetriever::Options retrieverOptions() const;
  /// Writes the main and metadata files; `wroteMain` and `wroteMetadata`
  /// say which were written.
  bool save(const qz::qzPointer<qz::qzNode>& root, bool& wroteMain, bool& wroteMetadata);
  bool cancelled() const;

  kal::qzDMIApplication& mApplication;
  const int mDisabled;
  std::unique_ptr<UseCaseSolver> mUseCaseSolver;
  const of::ofGeometricDbCache* mGeometricCache = nullptr;
  ofLoader::ResourceRequestClient* mRequestClient = nullptr;
  ofLoader::GeometricDataRetrieverInterface* const mGivenRetriever;
  ofLoader::GeometricDataRetrieverInterface* mDataRetriever;
  std::string mWorkFolder;
  std::string mTemporaryStreamFile;
  std::string mSimplificationDumpFile;
  ExportJobSettings mSettings;
  qz::qzProgressNotifierInterface* mNotifier = nullptr;
  QString mScript;
  QMap<QString, QVariant> mScriptGlobals;
  std::string mLastError;
  /// The build-id prefix of the node names (node naming 1).
  std::string mInstancePrefix;
  ExportStructureBuilder::tColourBuffers mColourBuffers;
};

} // namespace kv::client
