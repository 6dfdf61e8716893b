/*
 * Adds a controller list to a plain spatial. The controller methods forward to mControllers, and a
 * successful attach also marks the object dirty. Comparing, cloning and loading go straight to the
 * inherited code, so Equals and Clone here do not look at the controllers.
 */
#include <qzSceneGraph/qzDummy.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzLink.h>

namespace qz {

const qzRtti qzDummy::TYPE("qzCore.qzDummy", &qzSpatial::TYPE);

qzDummy::qzDummy() = default;

qzDummy::~qzDummy() = default;

const qzRtti& qzDummy::GetType() const { return TYPE; }

int qzDummy::GetControllerQuantity() const { return mControllers.quantity(); }
qzController* qzDummy::GetController(int index) const { return mControllers.get(index); }
void qzDummy::SetControllerQuantity(int quantity) { mControllers.setQuantity(quantity); }
bool qzDummy::SetController(int index, qzController* controller) { return mControllers.set(index, controller); }

bool qzDummy::AttachController(qzController* controller) {
  // Attaching a controller that is already listed succeeds without a second entry and without
  // marking anything.
  for (int i = 0; i < mControllers.quantity(); ++i)
    if (controller && mControllers.get(i) == controller) return true;
  if (!mControllers.attach(controller, this)) return false;
  // Reached only when the list took the controller, so a refused attach leaves the dirtiness flags
  // as they were.
  setDirty(SF_CONTROLLER, false, false);
  return true;
}

bool qzDummy::DetachController(qzController* controller) { return mControllers.detach(controller); }
void qzDummy::DetachAllControllers() { mControllers.detachAll(); }

// The direction makes no difference here; the result is the full set of flags after the addition,
// not just the added one.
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
