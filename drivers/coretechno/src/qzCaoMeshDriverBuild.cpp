// The scene objects the walk asks for: component, external-reference and
// body nodes, and the instances that repeat what was built once. Instances
// are clones whose geometries share every buffer and state of the source;
// only nodes, transformations, names and metadata are new.

#include <qzCoreTechno/qzCaoMeshDriver.h>

#include <qzSceneGraph/qzInstanceMetaData.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzSemanticMetaData.h>
#include <qzSceneGraph/qzTextureState.h>
#include <qzSceneGraph/qzXRefNode.h>

#include <iostream>

namespace qz {

namespace {

// The colour the viewer gives the roots of CAD files.
const Wm4::Vector3<float> kRootColor(0.0f, 1.0f, 0.0f);

qzScene* newRoot(const std::string& name) {
  auto* scene = new qzScene();
  scene->setColor(kRootColor);
  scene->SetName(name);
  return scene;
}

void setAll(qzSpatial& spatial, const qzCaoMeshDriver::tMetadataList& metadata) {
  for (const qzPointer<qzMetadataInterface>& item : metadata) spatial.setMetadata(item.get());
}

// The cast is unchecked, so typeId must be the id of T. The result is null when the object carries
// no such metadata.
template <class T> T* metadataOf(const qzSpatial& spatial, std::int32_t typeId) {
  return static_cast<T*>(spatial.getMetadata(typeId).get());
}

constexpr std::int32_t kSemanticId = 3;
constexpr std::int32_t kInstanceId = 4;

} // namespace

// A component without a parent becomes a qzScene root, any other a plain node. The node is
// returned unattached, so linking it to a parent is left to the caller.
qzSpatial* qzCaoMeshDriver::addComponent(std::uint64_t, const std::string& name, const tTransform& transform,
                                         const tMetadataList& metadata, bool hasParent, bool, bool) {
  qzNode* node = hasParent ? new qzNode() : newRoot(name);
  node->SetName(name);
  setAll(*node, metadata);
  node->editLocalTransform(true) = transform;
  return node;
}

qzSpatial* qzCaoMeshDriver::addXRefComponent(std::uint64_t, const std::string& name, const tTransform& transform,
                                             const tMetadataList& metadata, const std::string& externalFileUtf8) {
  auto* node = new qzXRefNode();
  node->setUtf8FilePath(externalFileUtf8);
  node->SetName(name);
  // Only the path is recorded here. The flag marks the content as not yet loaded, and this method
  // does not open the file.
  node->setLoaded(false);
  setAll(*node, metadata);
  node->editLocalTransform(true) = transform;
  return node;
}

// Picks the node that will hold the body's geometries: an own node when asNode is set or there is
// no parent, otherwise the parent itself. In the latter case the returned pointer is the given
// parent, not a new object.
qzSpatial* qzCaoMeshDriver::addBody(std::uint64_t, std::uint64_t, const std::string& name,
                                    const tTransform& transform, const tMetadataList& metadata,
                                    const tGeometryList& geometries, qzNode* parent, bool asNode,
                                    std::int32_t bodyNumber, bool) {
  if (!transform.IsIdentity()) std::cout << "Weird, build body with a tranform matrix" << std::endl;
  // The transform must take effect once. An own node takes it and resets working to identity, so
  // its geometries add nothing; under a shared parent working stays as it is and each geometry
  // carries it.
  tTransform working = transform;
  qzNode* bodyNode = nullptr;
  auto makeOwnNode = [&] {
    bodyNode = parent ? new qzNode() : newRoot("BODY-" + std::to_string(bodyNumber));
    // Under a parent the own node repeats the parent's name; the body's name goes to geometries
    // that have none yet.
    if (parent) bodyNode->SetName(parent->GetName());
    bodyNode->editLocalTransform(true) = working;
    working.MakeIdentity();
    setAll(*bodyNode, metadata);
  };
  if (asNode) {
    makeOwnNode();
  } else if (parent) {
    // The parent's transform, name and metadata stay untouched here. The body's metadata reaches
    // the scene through the geometries alone.
    bodyNode = parent;
  } else {
    std::cout << "qzCaoMeshDriver::addBody code not validated" << std::endl;
    makeOwnNode();
  }
  for (const qzPointer<qzGeometry>& geometry : geometries) {
    if (!geometry) continue;
    geometry->editLocalTransform(true) = working;
    setAll(*geometry, metadata);
    // The names of the material groups ("Body-0", "FACEGROUP-1", ...) stay.
    if (geometry->GetName().empty()) geometry->SetName(name);
    bodyNode->attachChild(geometry.get());
  }
  return bodyNode;
}

// Puts a new node above an already built child and gives it the body's metadata, annotations
// included. Without a nameSource the node becomes a root named after the number, for instance
// "BODY-3".
qzSpatial* qzCaoMeshDriver::addIntermediateNode(std::uint64_t bodyId, qzSpatial* nameSource, qzSpatial* child,
                                                std::int32_t bodyNumber) {
  qzNode* node = nullptr;
  if (nameSource) {
    node = new qzNode();
    node->SetName(nameSource->GetName());
  } else {
    node = newRoot("BODY-" + std::to_string(bodyNumber));
  }
  tMetadataList metadata;
  // The null argument means there are no instance attributes, so this node gets no
  // qzInstanceMetaData.
  createSpatialMetadatas(bodyId, metadata, true, nullptr);
  setAll(*node, metadata);
  node->attachChild(child);
  return node;
}

// Clones the built subtree and gives the copy its own transform, name and instance attributes. The
// ids and the parent are not used, so the result still has to be attached by the caller. Null
// comes back when there is nothing to clone or the cloning fails.
qzSpatial* qzCaoMeshDriver::instanciateComponent(std::uint64_t, qzNode*, const tTransform& transform,
                                                 const std::string& name, std::uint64_t, qzSpatial* built,
                                                 const qzVariant::qzVariantMapImpl& instanceAttributes) {
  if (!built) return nullptr;
  qzSpatial* instance = cloneForInstancing(built);
  if (!instance) return nullptr;
  instance->editLocalTransform(true) = transform;
  if (!name.empty()) instance->SetName(name);
  // Instance attributes are stored only if the source carried a qzInstanceMetaData, because
  // cloneOne creates one for the clone just in that case. Being a new object, it can be edited
  // without changing the source.
  if (auto* instanceMd = metadataOf<qzInstanceMetaData>(*instance, kInstanceId)) {
    qzVariant::qzVariantMapImpl& attributes = instanceMd->editInstanceMd();
    attributes = instanceAttributes;
    if (const auto* semantic = metadataOf<qzSemanticMetaData>(*instance, kSemanticId)) {
      const qzVariant::qzVariantMapImpl& known = semantic->get();
      // Attributes that repeat a semantic value of the object are removed. With Mass = 5 in both
      // and Position only on the instance, Position alone remains; an instance Mass of 6 would
      // stay, since it differs.
      for (auto entry = attributes.begin(); entry != attributes.end();) {
        const auto same = known.find(entry->first);
        // Erasing yields the entry that follows, so the iterator is advanced by hand only when the
        // entry is kept.
        if (same != known.end() && same->second == entry->second)
          entry = attributes.erase(entry);
        else
          ++entry;
      }
    }
  }
  return instance;
}

// Bodies and faces are instanced exactly like components; a change to instanciateComponent affects
// all three.
qzSpatial* qzCaoMeshDriver::instanciateBody(std::uint64_t instanceId, qzNode* parent, const tTransform& transform,
                                            const std::string& name, std::uint64_t objectId, qzSpatial* built,
                                            const qzVariant::qzVariantMapImpl& instanceAttributes) {
  return instanciateComponent(instanceId, parent, transform, name, objectId, built, instanceAttributes);
}

qzSpatial* qzCaoMeshDriver::instanciateFace(std::uint64_t instanceId, qzNode* parent, const tTransform& transform,
                                            const std::string& name, std::uint64_t objectId, qzSpatial* built,
                                            const qzVariant::qzVariantMapImpl& instanceAttributes) {
  return instanciateComponent(instanceId, parent, transform, name, objectId, built, instanceAttributes);
}

// The cast relies on a clone having the same type as its source. A null source gives null, which
// buildGeometries depends on for cached faces that have no geometry.
qzGeometry* qzCaoMeshDriver::instanciateGeometry(qzGeometry* built) {
  if (!built) return nullptr;
  qzSpatial* clone = cloneForInstancing(built);
  return static_cast<qzGeometry*>(clone);
}

// The subtree is cloned level by level with an explicit list of pending
// (source, clone) pairs, so a deep hierarchy needs no deep stack. Each
// clone holds its children through its own slots, so the root keeps the
// whole copy alive.
qzSpatial* qzCaoMeshDriver::cloneForInstancing(const qzSpatial* source) {
  auto cloneOne = [](const qzSpatial* from) -> qzSpatial* {
    qzRttiInterface* target = nullptr;
    if (!from->Clone(target)) {
      if (target) {
        // A failed Clone may still hand back an object. Taking one reference and dropping it again
        // lets the reference count destroy that object.
        target->IncrementReferences();
        target->DecrementReferences();
      }
      return nullptr;
    }
    auto* clone = static_cast<qzSpatial*>(target);
    // The clone gets a fresh instance record that keeps the definition id but none of the source's
    // instance attributes; instanciateComponent fills those in for the root of the copy.
    if (const auto* instanceMd = metadataOf<qzInstanceMetaData>(*from, kInstanceId))
      clone->setMetadata(new qzInstanceMetaData(instanceMd->getInstanceDefId().get()));
    if (clone->IsDerived(qzGeometry::TYPE)) {
      const auto* fromGeometry = static_cast<const qzGeometry*>(from);
      auto* geometry = static_cast<qzGeometry*>(clone);
      // Source and clone now point at the same buffers and states, so writing into a buffer
      // through one instance changes all the others. The const_cast is needed only because the
      // source is read through a const pointer.
      geometry->setVertexBuffer(fromGeometry->getVertexBuffer().get());
      geometry->setIndexBuffer(fromGeometry->getIndexBuffer().get());
      geometry->setMaterialState(const_cast<qzMaterialState*>(fromGeometry->getMaterialState()), false);
      geometry->setTextureState(const_cast<qzTextureState*>(fromGeometry->getTextureState()), false);
      // The bound is copied by value, so each instance has its own and the shared vertices need
      // not be read again.
      geometry->editModelBound().copyFrom(fromGeometry->getModelBound());
      geometry->setDirty(4096, false, false);
    }
    return clone;
  };
  if (!source) return nullptr;
  qzSpatial* root = cloneOne(source);
  if (!root) return nullptr;
  std::vector<std::pair<const qzSpatial*, qzSpatial*>> pending{{source, root}};
  while (!pending.empty()) {
    // The pair is copied out before pop_back destroys the stored one. Pairs are taken from the
    // back, so the last child's subtree is finished first; the order does not affect the result,
    // as each clone goes into a fixed slot.
    const auto [from, to] = pending.back();
    pending.pop_back();
    if (!to->IsDerived(qzNode::TYPE) || !from->IsDerived(qzNode::TYPE)) continue;
    const auto* fromNode = static_cast<const qzNode*>(from);
    auto* toNode = static_cast<qzNode*>(to);
    for (int i = 0; i < fromNode->getNbChildren(); ++i) {
      const qzSpatial* child = fromNode->getChild(i);
      // An empty slot or a child that cannot be cloned is skipped without moving its siblings, so
      // child positions match those of the source.
      if (!child) continue;
      qzSpatial* childClone = cloneOne(child);
      if (!childClone) continue;
      // The clone is placed under its parent before it is queued, so the parent already holds it
      // while the raw pointer waits in pending.
      toNode->replaceChildAt(i, childClone);
      pending.emplace_back(child, childClone);
    }
  }
  return root;
}

} // namespace qz
