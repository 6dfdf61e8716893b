/*
 * Turns a node about its own Y axis towards a camera whenever world data is updated, then updates
 * the children. The camera is an optional reference beside the child tree: saving, registering,
 * linking and searching first run the qzNode version and then deal with the camera. Loading takes
 * two steps, as Load reads the reference and Link later fills mCamera.
 */
#include <qzSceneGraph/qzBillboardNode.h>

#include "qzCarriedObject.h"

#include <cmath>

namespace qz {

const qzRtti qzBillboardNode::TYPE("qzCore.qzBillboardNode", &qzNode::TYPE);

qzBillboardNode::qzBillboardNode(qzCamera* camera) : mCamera(camera) {}
qzBillboardNode::~qzBillboardNode() = default;
const qzRtti& qzBillboardNode::GetType() const { return TYPE; }

void qzBillboardNode::UpdateWorldData() {
  // The node's own world transform first; the children follow the turn.
  qzSpatial::UpdateWorldData();
  if (mCamera) {
    qzGenericTransformation<float>& world = editWorldTransform(false);
    // With the camera in the node's own space, only its x and z count and its height is ignored. A
    // camera at local (1, 0, 0) gives an angle of 90 degrees, and the turn takes local Z to (s, 0,
    // c) = (1, 0, 0). Straight above or below, atan2(0, 0) is 0 and nothing turns.
    const Wm4::Vector3<float> local = world.ApplyInverse(mCamera->GetLocation(), true);
    const float angle = std::atan2(local[0], local[2]);
    const float c = std::cos(angle), s = std::sin(angle);
    const Wm4::Matrix3<float> turn(c, 0.0f, s, 0.0f, 1.0f, 0.0f, -s, 0.0f, c);
    // Multiplied on the right, so the turn happens in the node's local frame before its world
    // rotation.
    world.SetRotate(world.GetRotate() * turn);
  }
  updateChildren();
}

void qzBillboardNode::Save(qzBaseStream& stream) const {
  qzNode::Save(stream);
  detail::saveCarried(stream, mCamera);
}

int qzBillboardNode::GetDiskUsed(const qzBaseStream& stream) const {
  return qzNode::GetDiskUsed(stream) + detail::kCarriedKeyBytes;
}

void qzBillboardNode::Load(qzBaseStream& stream, qzLink* link) {
  qzNode::Load(stream, link);
  detail::readReference(stream, link);
}

void qzBillboardNode::Link(qzBaseStream& stream, qzLink* link) {
  qzNode::Link(stream, link);
  detail::linkReference(stream, link, mCamera);
}

bool qzBillboardNode::Register(qzBaseStream& stream) const {
  // The camera is registered only if the node's own registration returned true.
  return qzNode::Register(stream) && detail::registerCarried(stream, mCamera);
}

bool qzBillboardNode::Equals(const qzRttiInterface* other) const {
  return other && other->IsDerived(TYPE) && qzNode::Equals(other);
}

bool qzBillboardNode::Clone(qzRttiInterface*& target) const { return detail::cloneNode(*this, target); }

qzObject* qzBillboardNode::GetObjectByName(const std::string& name) {
  return detail::carriedByName(qzNode::GetObjectByName(name), mCamera, name);
}

void qzBillboardNode::GetAllObjectsByName(const std::string& name, std::vector<qzObject*>& objects) {
  qzNode::GetAllObjectsByName(name, objects);
  detail::allCarriedByName(mCamera, name, objects);
}

qzObject* qzBillboardNode::GetObjectByID(std::uint64_t id) {
  return detail::carriedByID(qzNode::GetObjectByID(id), mCamera, id);
}

qzRttiInterface* qzBillboardNode::Factory(qzBaseStream& stream) {
  auto* node = new qzBillboardNode();
  node->Load(stream, new qzLink(node));
  return node;
}

void qzBillboardNode::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzBillboardNode::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
