/*
 * Gives the geometries and nodes under a root a record of moments, a node's being gathered from
 * its children's. CheckAndInitMetadata depends on children being visited before their parent:
 * their records must exist when the parent adds them, each through the child's local transform.
 * The persistence methods move the moments as a plain run of floats after the base metadata.
 */
#include <qzSceneGraph/qzAutoRotationSystemMD.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzSubtreeWalk.h>

#include "../core/qzStreamFactory.h"

namespace qz {

namespace {
constexpr std::int32_t kAutoRotationId = 12;
// Floats of both moment tables together, 42 * 4 = 168 bytes after the base part. It has to match
// what Save writes.
constexpr int kRecordFloats = 42;
} // namespace

const qzRtti qzAutoRotationSystemMD::TYPE("qz.qzAutoRotationSystemMD", &qzMetadataInterface::TYPE);

qzAutoRotationSystemMD::qzAutoRotationSystemMD() : qzMetadataInterface(kAutoRotationId) {}
qzAutoRotationSystemMD::~qzAutoRotationSystemMD() = default;
const qzRtti& qzAutoRotationSystemMD::GetType() const { return TYPE; }

void qzAutoRotationSystemMD::Load(qzBaseStream& stream, qzLink* link) {
  qzMetadataInterface::Load(stream, link);
  // The quartic rows come first, then the quadratic values, as in Save. A change of order on one
  // side alone would mix up the moments.
  for (auto& row : mAutoRotationSystem.mQuarticMoments)
    for (float& value : row) stream.Read(value);
  for (float& value : mAutoRotationSystem.mQuadraticMoments) stream.Read(value);
}

void qzAutoRotationSystemMD::Save(qzBaseStream& stream) const {
  qzMetadataInterface::Save(stream);
  for (const auto& row : mAutoRotationSystem.mQuarticMoments)
    for (float value : row) stream.Write(value);
  for (float value : mAutoRotationSystem.mQuadraticMoments) stream.Write(value);
}

int qzAutoRotationSystemMD::GetDiskUsed(const qzBaseStream& stream) const {
  return qzMetadataInterface::GetDiskUsed(stream) + kRecordFloats * 4;
}

bool qzAutoRotationSystemMD::Equals(const qzRttiInterface* other) const {
  // Stricter than the IsDerived test in Clone: an object of a derived type is never equal.
  if (!other || !other->IsExactly(TYPE)) return false;
  return mAutoRotationSystem == static_cast<const qzAutoRotationSystemMD*>(other)->mAutoRotationSystem &&
         qzMetadataInterface::Equals(other);
}

bool qzAutoRotationSystemMD::Clone(qzRttiInterface*& target) const {
  if (target && !target->IsDerived(TYPE)) return false;
  if (!target) target = new qzAutoRotationSystemMD();
  static_cast<qzAutoRotationSystemMD*>(target)->mAutoRotationSystem = mAutoRotationSystem;
  return qzMetadataInterface::Clone(target);
}

qzAutoRotationSystemMD* qzAutoRotationSystemMD::Find(const qzSpatial* spatial) {
  if (!spatial) return nullptr;
  qzMetadataInterface* metadata = spatial->getMetadata(kAutoRotationId).get();
  // The id does not prove the type, so other metadata found under it counts as no record.
  return metadata && metadata->IsDerived(TYPE) ? static_cast<qzAutoRotationSystemMD*>(metadata) : nullptr;
}

void qzAutoRotationSystemMD::CheckAndInitMetadata(qzSpatial* root) {
  for (qzSpatial* spatial : listChildrenFirst(root, [](qzSpatial*, auto&) { return true; })) {
    if (spatial->IsDerived(qzGeometry::TYPE)) {
      // Metadata already present under the id is kept, and the triangles are not pushed again.
      if (spatial->getMetadata(kAutoRotationId)) continue;
      auto* metadata = new qzAutoRotationSystemMD();
      metadata->mAutoRotationSystem.pushTriangles(static_cast<const qzGeometry*>(spatial), nullptr);
      spatial->setMetadata(metadata);
      continue;
    }
    if (!spatial->IsDerived(qzNode::TYPE)) continue;
    auto* node = static_cast<qzNode*>(spatial);
    qzAutoRotationSystemMD* own = Find(node);
    if (!own) {
      own = new qzAutoRotationSystemMD();
      node->setMetadata(own);
    }
    for (int i = 0; i < node->getNbChildren(); ++i) {
      const qzSpatial* child = node->getChild(i);
      // Find answers null for a null child as well, so an empty slot is passed over before its
      // transform is asked for.
      if (const qzAutoRotationSystemMD* record = Find(child))
        own->mAutoRotationSystem.addTransformedSystem(record->mAutoRotationSystem, child->getLocalTransform());
    }
  }
}

qzRttiInterface* qzAutoRotationSystemMD::Factory(qzBaseStream& stream) {
  return loadFromStream<qzAutoRotationSystemMD>(stream);
}
void qzAutoRotationSystemMD::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzAutoRotationSystemMD::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
