#include <qzSceneGraph/qzDummy.h>

#include "qzControllerList.h"

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzLink.h>

namespace qz {

const qzRtti qzDummy::TYPE("qzCore.qzDummy", &qzSpatial::TYPE);

qzDummy::qzDummy() = default;

qzDummy::~qzDummy() {
  DetachAllControllers();
  mControllers.reset();
}

const qzRtti& qzDummy::GetType() const { return TYPE; }

int qzDummy::GetControllerQuantity() const { return detail::controllerQuantity(mControllers); }
qzController* qzDummy::GetController(int index) const { return detail::controllerAt(mControllers, index); }
void qzDummy::SetControllerQuantity(int quantity) { detail::setControllerQuantity(mControllers, quantity); }
bool qzDummy::SetController(int index, qzController* controller) {
  return detail::setControllerAt(mControllers, index, controller);
}
bool qzDummy::AttachController(qzController* controller) {
  return detail::attachController(mControllers, *this, controller);
}
bool qzDummy::DetachController(qzController* controller) { return detail::detachController(mControllers, controller); }
void qzDummy::DetachAllControllers() { detail::detachAllControllers(mControllers); }

std::uint32_t qzDummy::setDirtyDown(bool) {
  addOwnFlags(SF_WORLD_DATA);
  return getDirtinessFlags();
}

bool qzDummy::Equals(const qzRttiInterface* other) const {
  return other && other->IsDerived(TYPE) && qzSpatial::Equals(other);
}

bool qzDummy::Clone(qzRttiInterface*& target) const {
  if (target == nullptr) target = new qzDummy();
  return target->IsDerived(TYPE) && qzSpatial::Clone(target);
}

qzRttiInterface* qzDummy::Factory(qzBaseStream& stream) {
  auto* dummy = new qzDummy();
  dummy->Load(stream, new qzLink(dummy));
  return dummy;
}

void qzDummy::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzDummy::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

} // namespace qz
