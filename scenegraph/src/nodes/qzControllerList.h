/*
 * Every function accepts a list that was never created and treats it as empty. Slots may hold
 * null, because setting a larger quantity adds empty ones.
 */
#pragma once

// The controller list of the spatials that hold one (nodes, dummies): a
// vector of counted references made on first need. Attaching binds the
// controller to its spatial and raises SF_CONTROLLER up to the root.

#include <qzSceneGraph/qzController.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzSpatial.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace qz::detail {

using tControllerList = std::unique_ptr<std::vector<qzPointer<qzController>>>;

inline int controllerQuantity(const tControllerList& list) { return list ? int(list->size()) : 0; }

inline qzController* controllerAt(const tControllerList& list, int index) {
  if (!list || index < 0 || index >= int(list->size())) return nullptr;
  return (*list)[std::size_t(index)].get();
}

// Creates the list even for quantity 0; negative values count as 0.
inline void setControllerQuantity(tControllerList& list, int quantity) {
  if (!list) list = std::make_unique<std::vector<qzPointer<qzController>>>();
  list->resize(std::size_t(std::max(quantity, 0)));
}

// Only stores the reference in an existing slot. Unlike attachController, it neither binds the
// controller nor raises a flag.
inline bool setControllerAt(tControllerList& list, int index, qzController* controller) {
  if (!list || index < 0 || index >= int(list->size())) return false;
  (*list)[std::size_t(index)] = controller;
  return true;
}

inline bool attachController(tControllerList& list, qzSpatial& owner, qzController* controller) {
  // A spatial that is itself a controller can't own controllers.
  if (!controller || owner.IsDerived(qzController::TYPE)) return false;
  if (!list) list = std::make_unique<std::vector<qzPointer<qzController>>>();
  for (const auto& entry : *list)
    if (entry.get() == controller) return true;
  controller->SetObject(&owner);
  // Appends behind empty slots instead of filling them: after setting quantity 2, the next
  // controller gets index 2.
  list->emplace_back(controller);
  owner.setDirty(qzSpatial::SF_CONTROLLER, false, false);
  return true;
}

inline bool detachController(tControllerList& list, qzController* controller) {
  if (!list || !controller) return false;
  const auto it = std::find_if(list->begin(), list->end(),
                               [controller](const auto& entry) { return entry.get() == controller; });
  if (it == list->end()) return false;
  // Unbind before erasing, since erase may drop the last reference and destroy the controller.
  controller->SetObject(nullptr);
  list->erase(it);
  return true;
}

inline void detachAllControllers(tControllerList& list) {
  if (!list) return;
  for (const auto& entry : *list)
    if (entry) entry->SetObject(nullptr);
  // Empties the vector but keeps it allocated.
  list->clear();
}

} // namespace qz::detail
