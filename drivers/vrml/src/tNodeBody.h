/*
 * Owns a node's field values; its own kind lacks the kFieldValue bit.
 */
#pragma once

#include "tNodeBodyElement.h"

#include <memory>
#include <vector>

namespace qz {

struct tNodeBody : tParseElement {
  tNodeBody() : tParseElement(ParseKind::kNodeBody) {}
  std::vector<std::unique_ptr<tNodeBodyElement>> mValues;
};

} // namespace qz
