/*
 * Gives each leaf of the export scene a private copy of the geometry fetched for its source model.
 * Without a structure extension the copy stays under the leaf, so one scene holds everything. With
 * one, the copy is written to a mesh file of its own, detached, and the leaf, an XRef node,
 * receives the file's path. The copies come from cloneGeometryNode; visitSceneSubtree then calls
 * back into this class to fill missing names and metadata. Geometry must already be in the
 * entries: an entry without any leaves its leaves bare.
 */
#include <LumerisPlugin/ExportGeometryAttacher.h>

#include <LumerisPlugin/ExportSceneTraversal.h>
#include <LumerisPlugin/ExportTmpMetadata.h>

#include "ExportMetadataIds.h"
#include "PluginLog.h"

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzInstanceMetaData.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzMeshManager.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzXRefNode.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzProgressNotifierGroupCloser.h>
#include <qzSystem/qzProgressNotifierInterface.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace kv::client {

namespace {

// The bare pointer carries no reference of its own, so the node has to keep the metadata for as
// long as the result is used.
qz::qzMetadataInterface* semanticOf(const qz::qzSpatial& node) { return node.getMetadata(kSemanticMetadataTypeId).get(); }

/// The source's own clone; null when it fails.
qz::qzPointer<qz::qzSpatial> cloneOf(const qz::qzSpatial& source) {
  qz::qzRttiInterface* target = nullptr;
  if (!source.Clone(target) || !target) return nullptr;
  // Takes hold of the clone before its type is tested, so a clone that is no qzSpatial is released
  // on return.
  qz::qzPointer<qz::qzObject> owned(static_cast<qz::qzObject*>(target));
  return target->IsDerived(qz::qzSpatial::TYPE) ? qz::qzPointer<qz::qzSpatial>(static_cast<qz::qzSpatial*>(target))
                                                : nullptr;
}

/// The copy keeps the source's semantic metadata object itself, or no
/// metadata at all when the source has none.
void shareSemantic(const qz::qzSpatial& source, qz::qzSpatial& copy) {
  if (qz::qzMetadataInterface* semantic = semanticOf(source))
    copy.setMetadata(semantic);
  else
    copy.clearAllMetadatas();
}

} // namespace

ExportGeometryAttacher::ExportGeometryAttacher(Options options, qz::qzProgressNotifierInterface* notifier)
    : mOptions(std::move(options)), mNotifier(notifier) {}

bool ExportGeometryAttacher::cancelled() const { return mNotifier && mNotifier->shouldCancel(); }

// Returns false when a leaf lacks its ExportTmpMetadata, is no XRef node in composite mode, or
// cannot be saved. A cancel noticed between leaves returns true, so the result alone does not tell
// a caller that every leaf was handled.
bool ExportGeometryAttacher::attachGeomToPs(ExportStructureBuilder::tGeometryMap& geometry) {
  if (mOptions.geometryExtension.empty()) return true;
  // The structure extension picks the mode: "stp" with geometry "jt" writes one jt file per part
  // beside the structure, while an empty one keeps the meshes in the scene.
  const bool composite = !mOptions.structureExtension.empty();
  if (composite) qz::qzDirUtils::MkpathUtf8(mOptions.outputDirectory + "/" + mOptions.baseName);
  qz::qzProgressNotifierGroupCloser closer;
  if (mNotifier) mNotifier->beginStepGroup(int(geometry.size()), 1.0, &closer);
  qz::qzVariant::qzVariantMapImpl leafOptions = mOptions.geometryOptions;
  // Set on a local copy, so the options kept in mOptions stay as they were given.
  leafOptions["NoQzStepMeshDriver"] = true;
  // Spans all source models, because their files land in the same directory.
  std::set<std::string> usedNames;

  std::uint64_t step = 0;
  for (auto& [sourceModel, entry] : geometry) {
    if (cancelled()) return true;
    if (mNotifier) mNotifier->changeCurrentStep(1.0, step);
    ++step;
    // Path already written for each instance definition of this source model. A later leaf with
    // the same definition points at that file and no second one is saved.
    std::map<const qz::qzInstanceDefId*, std::string> written;
    for (const qz::qzPointer<qz::qzNode>& leaf : entry.leaves) {
      if (cancelled()) return true;
      const ExportTmpMetadata* link = ExportTmpMetadata::find(*leaf);
      if (!link) {
        pluginlog::Line(qz::CRITICAL) << "Missing ExportTmpMetadata";
        return false;
      }
      const auto* instance = static_cast<const qz::qzInstanceMetaData*>(leaf->getMetadata(kInstanceMetadataTypeId).get());
      const qz::qzInstanceDefId* definition = instance ? instance->getInstanceDefId().get() : nullptr;

      qz::qzPointer<qz::qzSpatial> copy = cloneGeometryNode(entry.geometry.get(), link->material);
      if (copy) {
        // Attached before the visit, because applyInstanceContext climbs through the copy's
        // parents to find a name and semantic metadata. Composite mode detaches the copy right
        // after, so the structure keeps a reference and not the meshes.
        leaf->attachChild(copy.get());
        ExportInstanceContext context{leaf->GetName(), static_cast<qz::qzSemanticMetaData*>(semanticOf(*leaf))};
        visitSceneSubtree(copy.get(), context, mNotifier);
        if (composite) leaf->removeChild(copy.get());
      }
      if (!composite) continue;
      auto* reference = dynamic_cast<qz::qzXRefNode*>(leaf.get());
      if (!reference) {
        pluginlog::Line(qz::CRITICAL) << "Was expecting an XRef Node ...";
        return false;
      }
      // Nothing to write: the leaf keeps no file path.
      if (!copy) continue;
      auto file = written.find(definition);
      if (file == written.end()) {
        std::string name = link->partRecord ? link->partRecord->name : leaf->GetName();
        qz::qzDirUtils::GenerateValidFileName(name, '_');
        // The system ends a path at a NUL: names that differ after one
        // would share a file.
        std::replace(name.begin(), name.end(), '\0', '_');
        // Three parts named "bolt" with extension "jt" become "bolt.jt", "bolt__1.jt" and
        // "bolt__2.jt". The counter restarts at 1 for each name and stops at the first free one.
        std::string fileName = name + "." + mOptions.geometryExtension;
        for (int counter = 1; usedNames.count(fileName); ++counter)
          fileName = name + "__" + std::to_string(counter) + "." + mOptions.geometryExtension;
        usedNames.insert(fileName);
        // Relative to the output directory: base name "car" gives "car/bolt.jt". The reference
        // stores this form, while the save puts the output directory in front.
        const std::string relative = mOptions.baseName + "/" + fileName;
        const qz::qzPointer<qz::qzObject> object(copy.get());
        if (!qz::qzIoManager::get().getMeshManager().saveMesh(object, mOptions.outputDirectory + "/" + relative,
                                                              mNotifier, leafOptions, false)) {
          // A save stopped by a cancel also returns false, but is not logged as an error.
          if (!cancelled()) pluginlog::Line(qz::CRITICAL) << "Fail to save geometry leaf file " << relative;
          return false;
        }
        file = written.emplace(definition, relative).first;
      }
      reference->setUtf8FilePath(file->second);
    }
  }
  return true;
}

// Copies the groups and meshes but shares the vertex and index buffers with the source, so a
// change to buffer contents through a copy shows in the source too. Returns null for a null node
// or a failed root clone. Below the root, a child that cannot be cloned is left out together with
// its subtree, as is a child that is neither mesh nor group.
qz::qzPointer<qz::qzSpatial> ExportGeometryAttacher::cloneGeometryNode(qz::qzSpatial* node, qz::qzMaterialState* material) {
  if (!node) return nullptr;
  qz::qzPointer<qz::qzSpatial> copy = cloneOf(*node);
  if (!copy) return nullptr;
  shareSemantic(*node, *copy);
  // A stored build nests its groups as deep as it likes: the walk keeps its
  // own stack. Each copied group gets its children once all groups below it
  // are complete, deepest first, so no attachment happens under an attached
  // group (each would mark the whole chain above it dirty).
  std::vector<std::pair<qz::qzNode*, qz::qzNode*>> stack;
  // Owns the copies until they are attached; the stack holds bare pointers to them.
  std::vector<std::pair<qz::qzNode*, std::vector<qz::qzPointer<qz::qzSpatial>>>> children;
  const auto push = [&stack](qz::qzSpatial* source, qz::qzSpatial* target) {
    auto* from = dynamic_cast<qz::qzNode*>(source);
    auto* group = dynamic_cast<qz::qzNode*>(target);
    if (!from || !group) return;
    // Drops any children the clone brought along: the walk adds its own copies, and each child
    // would otherwise appear twice.
    group->removeAllChildren();
    stack.emplace_back(from, group);
  };
  push(node, copy.get());
  while (!stack.empty()) {
    // Taken by value, since pop_back ends the life of the element. The reference to `copies` below
    // stays good because push touches the stack and not `children`.
    const auto [source, group] = stack.back();
    stack.pop_back();
    std::vector<qz::qzPointer<qz::qzSpatial>>& copies = children.emplace_back(group, 0).second;
    for (int i = 0; i < source->getNbChildren(); ++i) {
      qz::qzSpatial* child = source->getChild(i);
      if (auto* mesh = dynamic_cast<qz::qzGeometry*>(child)) {
        qz::qzPointer<qz::qzSpatial> meshCopy = cloneOf(*mesh);
        auto* copiedMesh = dynamic_cast<qz::qzGeometry*>(meshCopy.get());
        if (!copiedMesh) continue;
        copiedMesh->setVertexBuffer(mesh->getVertexBuffer().get());
        copiedMesh->setIndexBuffer(mesh->getIndexBuffer().get());
        // A material given by the leaf's link replaces that of each mesh; without one, the copy
        // uses the mesh's own state.
        copiedMesh->setMaterialState(material ? material : mesh->editMaterialState(true), true);
        shareSemantic(*mesh, *copiedMesh);
        copiedMesh->SetName(mesh->GetName());
        copies.push_back(meshCopy);
      } else if (dynamic_cast<qz::qzNode*>(child)) {
        qz::qzPointer<qz::qzSpatial> nodeCopy = cloneOf(*child);
        if (!nodeCopy) continue;
        shareSemantic(*child, *nodeCopy);
        push(child, nodeCopy.get());
        copies.push_back(nodeCopy);
      }
    }
  }
  // A group is recorded after its parent, so the reverse order completes the deepest first: for A
  // holding B holding C, the records are A, B, C and the attachments run C, B, A.
  for (auto parent = children.rbegin(); parent != children.rend(); ++parent)
    for (const auto& child : parent->second) parent->first->attachChild(child.get());
  return copy;
}

// Climbs from the parent upwards until the node has both a name and semantic metadata, or the
// ancestors run out. The nearest ancestor wins, because inheritFrom fills gaps and overwrites
// nothing. The context is the last resort.
bool ExportGeometryAttacher::applyInstanceContext(const ExportInstanceContext& context, qz::qzSpatial* node) {
  for (qz::qzSpatial* ancestor = node->editParent(); ancestor && (node->GetName().empty() || !semanticOf(*node));
       ancestor = ancestor->editParent())
    inheritFrom(*ancestor, *node);
  completeInstanceContext(context, *node);
  return true;
}

// Looking at the direct parent is enough as long as parents are visited first: the parent has by
// then inherited what its own ancestors could give.
void ExportGeometryAttacher::inheritInstanceContext(const ExportInstanceContext& context, qz::qzSpatial* node) {
  if (qz::qzSpatial* parent = node->editParent()) inheritFrom(*parent, *node);
  completeInstanceContext(context, *node);
}

void ExportGeometryAttacher::inheritFrom(qz::qzSpatial& ancestor, qz::qzSpatial& node) {
  if (node.GetName().empty()) node.SetName(ancestor.GetName());
  if (!semanticOf(node))
    if (qz::qzMetadataInterface* semantic = semanticOf(ancestor)) node.setMetadata(semantic);
}

void ExportGeometryAttacher::completeInstanceContext(const ExportInstanceContext& context, qz::qzSpatial& node) {
  if (node.GetName().empty()) node.SetName(context.name);
  if (!semanticOf(node) && context.semanticMetadata) node.setMetadata(context.semanticMetadata.get());
  // Instance metadata is not inherited: a node without it gets a new, blank object of its own.
  if (!node.getMetadata(kInstanceMetadataTypeId)) node.setMetadata(new qz::qzInstanceMetaData());
}

} // namespace kv::client
