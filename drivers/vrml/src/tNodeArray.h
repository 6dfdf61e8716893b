/*
 * Holds a field value made of nodes and owns them, in order.
 */
#pragma once

#include "tNode.h"
#include "tNodeBodyElement.h"

#include <memory>
#include <vector>

namespace qz {

struct tNodeArray : tNodeBodyElement {
  tNodeArray() : tNodeBodyElement(ParseKind::kNodeArray) {}
  std::vector<std::unique_ptr<tNode>> mNodes;
};

} // namespace qz
