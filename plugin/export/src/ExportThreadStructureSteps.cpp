#include <LumerisPlugin/ExportThread.h>

// The product-structure and geometry steps of a job. Until they land, a job
// keeps its hierarchy out of the files: the geometry steps do nothing and the
// structure is an empty root, which the drivers write as an empty scene.

namespace kv::client {

bool ExportThread::instanciatePs(const std::vector<kv::HierarchyExportResult>&, tBomParts&, tBomInstances&,
                                 qz::qzPointer<qz::qzNode>& root, std::int32_t) {
  root = new qz::qzNode();
  root->SetName("RootNode");
  return true;
}

bool ExportThread::retrieve3dData() { return true; }

bool ExportThread::simplifyGeometry() { return true; }

bool ExportThread::attachGeomToPs() { return true; }

} // namespace kv::client
