#pragma once

#include "tParseElement.h"

#include <string>

namespace qz {

/// A field value; the name is set when the value is given to a field.
struct tNodeBodyElement : tParseElement {
  using tParseElement::tParseElement;
  std::string mFieldName;
};

} // namespace qz
