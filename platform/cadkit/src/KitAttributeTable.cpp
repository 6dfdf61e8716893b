/*
 * Keeps one fixed table of attribute types, searched by type number, and makes attributes whose
 * field lists match it. A caller looks up a definition first and passes it on to get an attribute
 * with the right number of fields.
 */
#include "KitAttributeTable.h"

#include <algorithm>

namespace cadkit {

namespace {

std::vector<KitAttributeDefinition> makeTable() {
  const KitFieldDefinition text{CT_FIELD_STRING, "Value"};
  std::vector<KitAttributeDefinition> table = {
      {kNameAttribute, "Name", {text}},
      {kColorAttribute, "Color", {{CT_FIELD_INTEGER, "ColorId"}}},
      {kMaterialAttribute, "Material", {{CT_FIELD_INTEGER, "MaterialId"}}},
      {14, "IntegerParameter", {{CT_FIELD_STRING, "Name"}, {CT_FIELD_INTEGER, "Value"}}},
      {15, "RealParameter", {{CT_FIELD_STRING, "Name"}, {CT_FIELD_DOUBLE, "Value"}}},
      {16, "StringParameter", {{CT_FIELD_STRING, "Name"}, {CT_FIELD_STRING, "Value"}}},
      {24, "OriginalName", {text}},
  };
  for (int type : {6, 10, 11, 12, 17, 18, 23, 34, 40, 41, 42, 43})
    table.push_back({type, "Attribute" + std::to_string(type), {text}});
  return table;
}

} // namespace

const KitAttributeDefinition* findAttributeDefinition(int type) {
  // Built on the first call and not changed afterwards, so the pointers handed out stay valid
  // until the program ends.
  static const std::vector<KitAttributeDefinition> sTable = makeTable();
  const auto found =
      std::find_if(sTable.begin(), sTable.end(),
                   [type](const KitAttributeDefinition& d) { return d.type == type; });
  return found == sTable.end() ? nullptr : &*found;
}

KitAttribute makeAttribute(const KitAttributeDefinition& definition) {
  KitAttribute attribute;
  attribute.type = definition.type;
  // Each new field holds std::monostate, the variant's first alternative, which stands for "not
  // set".
  attribute.fields.resize(definition.fields.size());
  return attribute;
}

} // namespace cadkit
