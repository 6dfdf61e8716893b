#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzClashComputationLib/SrcGeometryLoaderInterface.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace ofLoader {
class GeometricDataRetrieverInterface;
}
namespace qz {
class qzTriMesh;
}

namespace kv {

class ClashInstanceDB;

/// Fetches a source model's triangles for the clash library through the
/// display's geometry retriever (not owned) and joins its meshes into one
/// position buffer and one 32-bit index buffer, in the model's own
/// coordinates.
///
/// A retriever serves one thread at a time and the display keeps using its
/// own on the GUI thread, so the loader fetches through one slave of it,
/// made by the constructor on the retriever's thread and destroyed with this
/// object, which must therefore go before the retriever. The fetches bypass
/// the retriever's cache and run one at a time. Construct on the thread that
/// uses the retriever, after its build was set; then any thread, several at
/// once.
class LUMERISPLUGIN_EXPORT ClashSrcGeometryLoader : public clash::SrcGeometryLoaderInterface {
public:
  ClashSrcGeometryLoader(ofLoader::GeometricDataRetrieverInterface* retriever, const ClashInstanceDB* instanceDB);
  ~ClashSrcGeometryLoader() override;
  ClashSrcGeometryLoader(const ClashSrcGeometryLoader&) = delete;
  ClashSrcGeometryLoader& operator=(const ClashSrcGeometryLoader&) = delete;

  /// ST_Ok with the joined buffers (left as they were when the model holds
  /// no vertex or no triangle); ST_Error when the fetch failed (a WARNING
  /// line); ST_NoGeometry when it gave no node or a triangle names a vertex
  /// its mesh does not have.
  Status loadGeometry(std::uint32_t sourceModelId, tGeometry& geometry) override;
  std::uint32_t getNoTriangles(std::uint32_t sourceModelId) override;

  /// Joins `meshes` (in order, each mesh's indices shifted by the vertices
  /// before it) into `geometry`, releasing what it held. Nothing happens
  /// when they hold no vertex or no triangle. False, with `geometry` as it
  /// was, when a triangle names a vertex past its mesh's count or the
  /// totals do not fit a buffer.
  static bool mergeMeshesIntoBuffers(const std::vector<qz::qzTriMesh*>& meshes, tGeometry& geometry);

private:
  struct Data;
  std::unique_ptr<Data> mData;
};

} // namespace kv
