/*
 * Fetches the geometry of each source model, streams it to one temporary file and then frees the
 * buffers held in memory, so that a large export does not keep all meshes loaded. retrieve3dData
 * drives this one entry at a time through fetch and releaseCpuData. simplifyGeometry works on the
 * entries' geometry afterwards, gathering them under a temporary root for a single simplification
 * run. Both do nothing when no geometry extension is set.
 */
#include <LumerisPlugin/ExportGeometryRetriever.h>

#include <LumerisPlugin/ExportTmpMetadata.h>

#include "PluginLog.h"

#include <LiveGenCore/GeometricDataRetrieverInterface.h>
#include <LiveGenCore/SourceModelPsMetadata.h>
#include <qzSimplificationLib/MultiPassSimplification.h>
#include <qzSimplificationLib/qzInstanceCounterMetadata.h>

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>
#include <qzSystem/qzProgressNotifierGroupCloser.h>
#include <qzSystem/qzProgressNotifierInterface.h>
#include <qzSystem/qzSystemUtils.h>

#include <QCoreApplication>

#include <algorithm>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

namespace kv::client {

namespace {

// QT_TRANSLATE_NOOP marks the text for the translation tools and leaves it as it is. The log gets
// this untranslated form, and lastError gets the translated one.
const char* const kNetworkError = QT_TRANSLATE_NOOP("ExportThread", "Network error: cannot retrieve geometry from proxy");
const char* const kSimplifyError = QT_TRANSLATE_NOOP("ExportThread", "Cannot simplify exported geometry");

std::string translated(const char* text) { return QCoreApplication::translate("ExportThread", text).toStdString(); }

} // namespace

ExportGeometryRetriever::ExportGeometryRetriever(Options options, ofLoader::GeometricDataRetrieverInterface* retriever,
                                                 qz::qzProgressNotifierInterface* notifier)
    : mOptions(std::move(options)), mRetriever(retriever), mNotifier(notifier) {}

bool ExportGeometryRetriever::cancelled() const { return mNotifier && mNotifier->shouldCancel(); }

// Sets lastError when a fetch fails; trouble with the temporary file goes to the log alone. A
// cancel ends the loop early and still closes the file, and the result is then true with the
// remaining entries not fetched.
bool ExportGeometryRetriever::retrieve3dData(ExportStructureBuilder::tGeometryMap& geometry, std::string& lastError) {
  if (mOptions.geometryExtension.empty()) return true;
  const std::string& path = mOptions.temporaryStreamFile;
  // Opened and emptied once, before the loop: the meshes of all entries go into this one stream,
  // one after the other.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file.is_open()) {
    pluginlog::Line(qz::CRITICAL) << "Fail to open temporary file " << path;
    return false;
  }
  qz::qzProgressNotifierGroupCloser closer;
  if (mNotifier) mNotifier->beginStepGroup(int(geometry.size()), 1.0, &closer);
  qz::qzVariant::qzVariantMapImpl options = mOptions.geometryOptions;
  options["filename"] = path;
  qz::qzIoDeviceStdStreamProxy device(nullptr, &file);

  std::uint64_t step = 0;
  for (auto& [sourceModel, entry] : geometry) {
    if (cancelled()) break;
    if (mNotifier) mNotifier->changeCurrentStep(1.0, step);
    ++step;
    if (!fetch(sourceModel, entry, lastError)) return false;
    // A source model without geometry is not an error; there is nothing to write or free for it.
    if (!entry.geometry) continue;
    const qz::qzCoreMeshDriver::tObjects objects{qz::qzPointer<qz::qzObject>(entry.geometry.get())};
    // The buffers go right after: a write that failed would leave the
    // export with empty meshes.
    if (!mStreamDriver.saveMeshes(objects, device, mNotifier, options, true) || device.hasError()) {
      pluginlog::Line(qz::CRITICAL) << "Fail to write temporary file " << path;
      return false;
    }
    releaseCpuData(entry.geometry.get());
  }
  // Closed by hand so that a failed final flush is noticed: the stream's destructor would close it
  // as well, but report nothing.
  file.close();
  if (file.fail()) {
    pluginlog::Line(qz::CRITICAL) << "Fail to write temporary file " << path;
    return false;
  }
  return true;
}

// Returns false for a failed download and true for all else, including a model with no geometry.
// The caller must therefore test entry.geometry before using it.
bool ExportGeometryRetriever::fetch(std::uint32_t sourceModel, ExportGeometryEntry& entry, std::string& lastError) {
  ofLoader::GeometricDataRetrieverInterface::tBuffers buffers;
  qz::qzPointer<qz::qzSpatial> fetched;
  // A missing retriever is treated like a failed download, so both take the same error path.
  const auto result = mRetriever ? mRetriever->getGeometricDataNoCache(sourceModel, buffers, &fetched,
                                                                       of::ofBuildProperties::NF_xyz32)
                                 : ofLoader::GeometricDataRetrieverInterface::GDR_DownloadFailed;
  if (result != ofLoader::GeometricDataRetrieverInterface::GDR_Success) {
    pluginlog::Line(qz::WARNING) << kNetworkError;
    lastError = translated(kNetworkError);
    return false;
  }
  if (!fetched) return true;
  // A fetched object that is no group becomes null here, and the entry ends up without geometry.
  qz::qzPointer<qz::qzNode> node(dynamic_cast<qz::qzNode*>(fetched.get()));
  entry.geometry = node.get();
  if (!node) return true;
  // This metadata holds what is needed to rebuild the model's own tree from its meshes. Without
  // it, the fetched node is used as it came.
  const auto* structure = dynamic_cast<const of::SourceModelPsMetadata*>(
      node->getMetadata(of::SourceModelPsMetadata::MetadataTypeId).get());
  if (!structure) return true;
  std::vector<qz::qzGeometry*> meshes;
  qz::qzMeshUtils::GetMeshes(meshes, node.get(), false);
  const std::vector<qz::qzTriMesh*> triangles(meshes.begin(), meshes.end());
  qz::qzPointer<qz::qzNode> rebuilt;
  // A failed rebuild is not fatal: the entry keeps the fetched node, and the warning names the
  // first leaf, or nothing when the entry has no leaves.
  if (structure->rebuildOriginalPs(triangles, rebuilt) && rebuilt)
    entry.geometry = rebuilt.get();
  else
    pluginlog::Line(qz::WARNING) << "Fail to rebuild original source model ps for "
                                 << (entry.leaves.empty() ? std::string() : entry.leaves.front()->GetName());
  return true;
}

// Frees the vertex and index buffers of the meshes found below `node`. A null node, or one that is
// no group, leaves the stack empty and nothing happens. The cancel state is read again for each
// buffer, so a cancel during the walk reaches the remaining calls.
void ExportGeometryRetriever::releaseCpuData(qz::qzSpatial* node) const {
  // Fetched geometry nests as deep as its stored build: a stack of our own.
  std::vector<qz::qzNode*> groups;
  if (auto* group = dynamic_cast<qz::qzNode*>(node)) groups.push_back(group);
  while (!groups.empty()) {
    qz::qzNode* group = groups.back();
    groups.pop_back();
    for (int i = 0; i < group->getNbChildren(); ++i) {
      qz::qzSpatial* child = group->getChild(i);
      if (auto* mesh = dynamic_cast<qz::qzGeometry*>(child)) {
        if (mesh->getVertexBuffer()) qz::qzRendererInterface::DeleteCPUData(mesh->getVertexBuffer().get(), cancelled());
        if (mesh->getIndexBuffer()) qz::qzRendererInterface::DeleteCPUData(mesh->getIndexBuffer().get(), cancelled());
      } else if (auto* below = dynamic_cast<qz::qzNode*>(child)) {
        groups.push_back(below);
      }
    }
  }
}

// A simplification of zero or less means none was asked for. Otherwise the entries' geometry is
// simplified in place, under a root that exists for this call only.
bool ExportGeometryRetriever::simplifyGeometry(ExportStructureBuilder::tGeometryMap& geometry, std::string& lastError) {
  if (mOptions.simplification <= 0.0f || mOptions.geometryExtension.empty()) return true;
  qz::qzPointer<qz::qzNode> root(new qz::qzNode());
  for (auto& [sourceModel, entry] : geometry) {
    if (cancelled()) break;
    if (!entry.geometry) continue;
    // Counts the leaves that show this geometry: a bolt used by 12 leaves gets 12. One counter
    // object is handed to the whole subtree.
    qz::qzPointer<qz::qzMetadataInterface> count(
        new qz::qzInstanceCounterMetadata(std::uint32_t(entry.leaves.size())));
    ExportStructureBuilder::setMetadataRecursive(entry.geometry.get(), count.get());
    root->attachChild(entry.geometry.get());
  }
  // Runs once all entries hang under the root, so the update covers the complete scene before the
  // simplifier reads it.
  root->UpdateGS(true);

  // The attributes below take a bare pointer to these weights, so this owner has to live until
  // simplifyMeshes returns.
  const std::unique_ptr<qz::qzVertexBuffer> weights(
      MultiPassSimplification::CreateDefaultWeights(MultiPassSimplification::NormalsAndTCoords()));
  MultiPassSimplification::tSimplificationAttributes attributes =
      MultiPassSimplification::CreateDefaultSimplificationAttributes();
  attributes.mWeights = weights.get();
  attributes.mUtf8DumpFile = &mOptions.simplificationDumpFile;
  attributes.mUtf8OutputDirectory = &mOptions.workFolder;
  attributes.mProgressNotifier = mNotifier;
  attributes.mMaxLoadedBytes = 16777216;
  // Leaves two threads free but asks for at least one: 8 gives 6, while 2 gives 0 and is raised to
  // 1. The floor also keeps a negative count from turning into a huge unsigned number.
  attributes.mNoThreads = std::uint32_t(std::max(1, qz::qzSystemUtils::GetIdealThreadCount() - 2));
  attributes.mMaxLoadedMeshes = 0;
  attributes.mMinNoTrianglesPerJob = 10000;
  attributes.setAppendToBatchFiles(true);
  const unsigned int result = MultiPassSimplification::simplifyMeshes(root.get(), {mOptions.simplification},
                                                                      attributes, true);
  // The geometry stays with its entries, not with this root.
  root->removeAllChildren();
  // Tested after the root is emptied, so the entries get their geometry back on failure too.
  if (result != 0) {
    lastError = translated(kSimplifyError);
    return false;
  }
  return true;
}

} // namespace kv::client
