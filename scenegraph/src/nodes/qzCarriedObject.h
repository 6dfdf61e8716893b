#pragma once

// What the nodes that carry one object (a camera or a light) share: its key
// in the record, its registration after the node's, and the searches that
// ask it after the node's own.

#include "qzReferenceFields.h"

#include <qzSceneGraph/qzObject.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz::detail {

constexpr int kCarriedKeyBytes = 8;

inline void saveCarried(qzBaseStream& stream, const qzObject* carried) {
  stream.Write(static_cast<const qzRttiInterface*>(carried));
}

inline bool registerCarried(qzBaseStream& stream, const qzObject* carried) {
  if (carried) carried->Register(stream);
  return true;
}

inline qzObject* carriedByName(qzObject* found, qzObject* carried, const std::string& name) {
  if (found || !carried) return found;
  return carried->GetObjectByName(name);
}

inline void allCarriedByName(qzObject* carried, const std::string& name, std::vector<qzObject*>& objects) {
  if (carried) carried->GetAllObjectsByName(name, objects);
}

inline qzObject* carriedByID(qzObject* found, qzObject* carried, std::uint64_t id) {
  if (found || !carried) return found;
  return carried->GetObjectByID(id);
}

/// The node's class check and its clone step into a new object of the same
/// class when the target is null.
template <class Node> bool cloneNode(const Node& self, qzRttiInterface*& target) {
  if (target == nullptr) target = new Node();
  return target->IsDerived(Node::TYPE) && self.qzNode::Clone(target);
}

} // namespace qz::detail
