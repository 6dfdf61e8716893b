#include <qzSceneGraph/qzControllerList.h>

#include <qzSceneGraph/qzController.h>
#include <qzSceneGraph/qzSpatial.h>

#include <algorithm>

namespace qz {

qzControllerList::qzControllerList() = default;
qzControllerList::~qzControllerList() = default;

qzController* qzControllerList::get(int index) const {
  if (!mControllers || index < 0 || index >= int(mControllers->size())) return nullptr;
  return (*mControllers)[std::size_t(index)].get();
}

void qzControllerList::setQuantity(int quantity) {
  if (!mControllers) mControllers = std::make_unique<std::vector<qzPointer<qzController>>>();
  mControllers->resize(std::size_t(std::max(quantity, 0)));
}

bool qzControllerList::set(int index, qzController* controller) {
  if (!mControllers || index < 0 || index >= int(mControllers->size())) return false;
  (*mControllers)[std::size_t(index)] = controller;
  return true;
}

bool qzControllerList::attach(qzSpatial& owner, qzController* controller) {
  if (!controller || owner.IsDerived(qzController::TYPE)) return false;
  if (!mControllers) mControllers = std::make_unique<std::vector<qzPointer<qzController>>>();
  for (const auto& entry : *mControllers)
    if (entry.get() == controller) return true;
  controller->SetObject(&owner);
  mControllers->emplace_back(controller);
  owner.setDirty(qzSpatial::SF_CONTROLLER, false, false);
  return true;
}

bool qzControllerList::detach(qzController* controller) {
  if (!mControllers || !controller) return false;
  const auto it = std::find_if(mControllers->begin(), mControllers->end(),
                               [controller](const auto& entry) { return entry.get() == controller; });
  if (it == mControllers->end()) return false;
  controller->SetObject(nullptr);
  mControllers->erase(it);
  return true;
}

void qzControllerList::detachAll() {
  if (!mControllers) return;
  for (const auto& entry : *mControllers)
    if (entry) entry->SetObject(nullptr);
  mControllers->clear();
}

void qzControllerList::reset() {
  detachAll();
  mControllers.reset();
}

} // namespace qz
