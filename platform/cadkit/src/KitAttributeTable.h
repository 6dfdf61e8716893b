#pragma once

// The attribute types the stand-in knows, with their fields. Types whose
// meaning the kit's users fix (name, colour, material, named values,
// original name) have their fields; the other indexed types hold one text.

#include "KitSession.h"

#include <string>
#include <vector>

namespace cadkit {

constexpr int kNameAttribute = 2;
constexpr int kColorAttribute = 3;
constexpr int kMaterialAttribute = 5;

struct KitFieldDefinition {
  int type = CT_FIELD_STRING;
  std::string name;
};

struct KitAttributeDefinition {
  int type = 0;
  std::string name;
  std::vector<KitFieldDefinition> fields;
};

/// Null for a type the stand-in does not know.
const KitAttributeDefinition* findAttributeDefinition(int type);

/// A new attribute of a known type, its fields not yet set.
KitAttribute makeAttribute(const KitAttributeDefinition& definition);

} // namespace cadkit
