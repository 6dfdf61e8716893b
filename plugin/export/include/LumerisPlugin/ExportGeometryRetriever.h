#pragma once

#include <LumerisPlugin/ExportStructureBuilder.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzSceneGraph/qzFileStreamMeshDriver.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <string>

namespace ofLoader {
class GeometricDataRetrieverInterface;
}
namespace qz {
class qzProgressNotifierInterface;
class qzSpatial;
} // namespace qz

namespace kv::client {

/// The export thread's "retrieve3dData" and "simplifyGeometry" steps: each
/// source model of the structure is fetched once from the proxy without
/// the loader's cache, streamed to the job's temporary file and its CPU
/// buffers released at once; then, when asked, all of it is simplified in
/// one out-of-core run with the instance count of every mesh attached.
///
/// Used on the export worker thread for one job; the retriever and the
/// notifier (may be null) are borrowed.
class LUMERISPLUGIN_EXPORT ExportGeometryRetriever {
public:
  struct Options {
    std::string geometryExtension;
    qz::qzVariant::qzVariantMapImpl geometryOptions;
    /// Ratio kept; 0 or less: no simplification.
    float simplification = 0.0f;
    /// UTF-8 paths of the work folder's "temp.qeb" and "smpl.qeb", and the folder.
    std::string temporaryStreamFile;
    std::string simplificationDumpFile;
    std::string workFolder;
  };

  ExportGeometryRetriever(Options options, ofLoader::GeometricDataRetrieverInterface* retriever,
                          qz::qzProgressNotifierInterface* notifier);

  /// False, with a CRITICAL line, when the temporary file cannot be opened
  /// or written (a full disk must not pass for empty meshes), and, with
  /// `lastError` set, when the proxy fails. True after a cancel.
  bool retrieve3dData(ExportStructureBuilder::tGeometryMap& geometry, std::string& lastError);
  /// False, with `lastError` set, when the simplification reports an error.
  bool simplifyGeometry(ExportStructureBuilder::tGeometryMap& geometry, std::string& lastError);

  /// Drops the CPU copies of the vertex and index buffers of every geometry
  /// below `node`.
  void releaseCpuData(qz::qzSpatial* node) const;

private:
  bool cancelled() const;
  bool fetch(std::uint32_t sourceModel, ExportGeometryEntry& entry, std::string& lastError);

  Options mOptions;
  ofLoader::GeometricDataRetrieverInterface* mRetriever;
  qz::qzProgressNotifierInterface* mNotifier;
  qz::qzFileStreamMeshDriver mStreamDriver;
};

} // namespace kv::client
