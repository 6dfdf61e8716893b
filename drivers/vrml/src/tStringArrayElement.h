/*
 * Holds a list of strings as a node body element whose base is tagged kStrings.
 */
#pragma once

#include "tNodeBodyElement.h"

#include <string>
#include <vector>

namespace qz {

struct tStringArrayElement : tNodeBodyElement {
  tStringArrayElement() : tNodeBodyElement(ParseKind::kStrings) {}
  std::vector<std::string> mStrings;
};

} // namespace qz
