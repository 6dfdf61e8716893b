/*
 * Carries one boolean field value, tagged kBool so is() can tell it.
 */
#pragma once

#include "tNodeBodyElement.h"

namespace qz {

struct tBoolElement : tNodeBodyElement {
  explicit tBoolElement(bool value) : tNodeBodyElement(ParseKind::kBool), mValue(value) {}
  bool mValue;
};

} // namespace qz
