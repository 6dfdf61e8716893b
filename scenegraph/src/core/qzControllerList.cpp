/*
 * Holds an object's controllers by counted pointer, in a vector that is allocated only when first
 * needed. attach and detach also maintain the controller's pointer back to its owner, while
 * setQuantity and set just size and fill the slots, as qzObject does when it loads and links.
 */
#include <qzSceneGraph/qzControllerList.h>

#include <qzSceneGraph/qzController.h>

#include <algorithm>

namespace qz {

qzControllerList::qzControllerList() = default;

qzControllerList::~qzControllerList() { detachAll(); }

int qzControllerList::quantity() const { return mList ? int(mList->size()) : 0; }

// Null stands for a bad index as well as for a slot not filled yet.
qzController* qzControllerList::get(int index) const {
  if (!mList || index < 0 || index >= int(mList->size())) return nullptr;
  return (*mList)[std::size_t(index)].get();
}

void qzControllerList::setQuantity(int quantity) {
  // Most objects have no controller: an empty list is no list.
  if (!mList && quantity <= 0) return;
  if (!mList) mList = std::make_unique<std::vector<qzPointer<qzController>>>();
  mList->resize(std::size_t(std::max(quantity, 0)));
}

// Leaves the controller's object pointer alone; a streamed controller restores that in its own
// Link.
bool qzControllerList::set(int index, qzController* controller) {
  if (!mList || index < 0 || index >= int(mList->size())) return false;
  (*mList)[std::size_t(index)] = controller;
  return true;
}

bool qzControllerList::attach(qzController* controller, qzObject* owner) {
  if (!controller) return false;
  if (!mList) mList = std::make_unique<std::vector<qzPointer<qzController>>>();
  // Attaching a controller twice succeeds without a second entry and without changing its owner.
  for (const auto& entry : *mList)
    if (entry.get() == controller) return true;
  controller->SetObject(owner);
  mList->emplace_back(controller);
  return true;
}

bool qzControllerList::detach(qzController* controller) {
  if (!mList || !controller) return false;
  const auto it = std::find_if(mList->begin(), mList->end(),
                               [controller](const auto& entry) { return entry.get() == controller; });
  if (it == mList->end()) return false;
  // Must come before the erase, which may release the last reference and destroy the controller.
  controller->SetObject(nullptr);
  mList->erase(it);
  return true;
}

// Controllers can outlive the list when others hold them, so their back pointers are reset before
// the references go.
void qzControllerList::detachAll() {
  if (!mList) return;
  for (const auto& entry : *mList)
    if (entry) entry->SetObject(nullptr);
  mList->clear();
}

} // namespace qz
