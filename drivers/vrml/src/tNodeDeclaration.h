/*
 * Gives tNode a base type distinct from field values, adding no data.
 */
#pragma once

#include "tParseElement.h"

namespace qz {

struct tNodeDeclaration : tParseElement {
  using tParseElement::tParseElement;
};

} // namespace qz
