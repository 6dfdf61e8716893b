/*
 * Ties a light to a node's transform so that the light moves with the scene graph. Setting a light
 * copies its position and axes into the local transform, and every world update then writes the
 * world frame back into the light. The other methods extend the streaming, searches and dirty
 * marking of qzNode to the light, which may be null.
 */
#include <qzSceneGraph/qzLightNode.h>

#include "qzCarriedObject.h"

namespace qz {

const qzRtti qzLightNode::TYPE("qzCore.qzLightNode", &qzNode::TYPE);

qzLightNode::qzLightNode(qzLight* light) : mLight(light) {
  if (mLight) takeFrameFromLight();
}

qzLightNode::~qzLightNode() = default;
const qzRtti& qzLightNode::GetType() const { return TYPE; }

// Needs a non-null mLight. The D, U and R vectors become columns 0, 1 and 2 of the rotation, the
// same order in which moveLightToWorldFrame reads them back, so both must change together.
void qzLightNode::takeFrameFromLight() {
  qzGenericTransformation<float>& local = editLocalTransform(false);
  local.SetTranslate(mLight->getPosition());
  local.SetRotate(Wm4::Matrix3<float>(mLight->getDVector(), mLight->getUVector(), mLight->getRVector(), true));
}

// The light's frame is taken as local to the parent: a light at (1,0,0), set on a node whose
// parent only translates by (5,0,0), ends up at (6,0,0) once updated. Null drops the old light and
// keeps the transform.
void qzLightNode::SetLight(qzLight* light) {
  mLight = light;
  if (!mLight) return;
  takeFrameFromLight();
  UpdateGS(true);
}

void qzLightNode::moveLightToWorldFrame() {
  if (!mLight) return;
  const qzGenericTransformation<float>& world = getWorldTransform();
  mLight->setPosition(world.GetTranslate());
  mLight->setDVector(world.GetRotate().GetColumn(0));
  mLight->setUVector(world.GetRotate().GetColumn(1));
  mLight->setRVector(world.GetRotate().GetColumn(2));
}

void qzLightNode::UpdateWorldData() {
  // The base goes first, so that the light gets the world transform of this pass and not of the
  // last one.
  qzNode::UpdateWorldData();
  moveLightToWorldFrame();
}

void qzLightNode::UpdateWorldData_Flags() {
  qzNode::UpdateWorldData_Flags();
  moveLightToWorldFrame();
}

std::uint32_t qzLightNode::setDirtyDown(bool down) {
  const std::uint32_t flags = qzNode::setDirtyDown(down);
  if (!mLight) return flags;
  mLight->setDirty(true);
  // The extra bits depend on the direction and are added only when there is a light to mark.
  addOwnFlags(flags | (down ? 0x2802u : 0x801u));
  return getDirtinessFlags();
}

void qzLightNode::Save(qzBaseStream& stream) const {
  qzNode::Save(stream);
  detail::saveCarried(stream, mLight);
}

int qzLightNode::GetDiskUsed(const qzBaseStream& stream) const {
  // The key's size is counted whether or not a light is set.
  return qzNode::GetDiskUsed(stream) + detail::kCarriedKeyBytes;
}

void qzLightNode::Load(qzBaseStream& stream, qzLink* link) {
  qzNode::Load(stream, link);
  detail::readReference(stream, link);
}

void qzLightNode::Link(qzBaseStream& stream, qzLink* link) {
  // The child references were queued before the light's in Load, so they have to be taken back
  // first.
  qzNode::Link(stream, link);
  detail::linkReference(stream, link, mLight);
}

bool qzLightNode::Register(qzBaseStream& stream) const {
  return qzNode::Register(stream) && detail::registerCarried(stream, mLight);
}

// The light takes no part: nodes that carry different lights can compare equal.
bool qzLightNode::Equals(const qzRttiInterface* other) const {
  return other && other->IsDerived(TYPE) && qzNode::Equals(other);
}

bool qzLightNode::Clone(qzRttiInterface*& target) const { return detail::cloneNode(*this, target); }

qzObject* qzLightNode::GetObjectByName(const std::string& name) {
  return detail::carriedByName(qzNode::GetObjectByName(name), mLight, name);
}

void qzLightNode::GetAllObjectsByName(const std::string& name, std::vector<qzObject*>& objects) {
  qzNode::GetAllObjectsByName(name, objects);
  detail::allCarriedByName(mLight, name, objects);
}

qzObject* qzLightNode::GetObjectByID(std::uint64_t id) {
  return detail::carriedByID(qzNode::GetObjectByID(id), mLight, id);
}

qzRttiInterface* qzLightNode::Factory(qzBaseStream& stream) {
  auto* node = new qzLightNode();
  node->Load(stream, new qzLink(node));
  return node;
}

void qzLightNode::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzLightNode::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
