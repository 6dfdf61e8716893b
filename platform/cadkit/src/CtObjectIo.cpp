// Object types, attributes, attribute definitions and materials.

#include <cadkit/CtApi.h>
#include <cadkit/CtStandIn.h>

#include "KitAttributeTable.h"
#include "KitSession.h"

#include <cmath>
#include <limits>
#include <utility>

using cadkit::KitAttribute;
using cadkit::KitObject;
using cadkit::KitSession;

namespace cadkit {
// These are the flags of the last LoadFile that got past its started and model checks, whether or
// not the read then succeeded.
std::uint32_t lastLoadFlags() { return KitSession::Edit().mLastLoadFlags; }
} // namespace cadkit

namespace {

// The current attribute's field, or null when there is none of that index.
cadkit::KitField* currentField(int field) {
  // The selection is shared session state, set by SearchAttribute and AddAttribute, and the field
  // calls below all act on it. A caller therefore has to select an attribute first and must not
  // select another before it is done with this one.
  KitAttribute* attribute = KitSession::Edit().currentAttribute();
  if (!attribute || field < 0 || static_cast<std::size_t>(field) >= attribute->fields.size())
    return nullptr;
  // Points into the attribute's own field vector, so it is for use at once and not for keeping.
  return &attribute->fields[static_cast<std::size_t>(field)];
}

// The declared type of the current attribute's field, 0 when unknown.
int currentFieldType(int field) {
  // The type comes from the attribute's definition and not from the value stored, so the setters
  // go by what was declared.
  const KitAttribute* attribute = KitSession::Edit().currentAttribute();
  const cadkit::KitAttributeDefinition* definition =
      attribute ? cadkit::findAttributeDefinition(attribute->type) : nullptr;
  if (!definition || field < 0 || static_cast<std::size_t>(field) >= definition->fields.size())
    return 0;
  return definition->fields[static_cast<std::size_t>(field)].type;
}

// Stores a value in a field of the current attribute declared of its type.
template <class T> CT_IO_ERROR setCurrentField(int field, int type, T value) {
  cadkit::KitField* stored = currentField(field);
  if (!stored) return IO_ERROR_NOT_FOUND;
  // The declared type has to match exactly. The getters convert between integers and doubles, but
  // SetIntField on a field declared double fails and leaves the stored value alone. This keeps
  // each field holding the kind of value its definition names.
  if (currentFieldType(field) != type) return IO_ERROR_WRONG_TYPE;
  *stored = std::move(value);
  return IO_OK;
}

} // namespace

CT_IO_ERROR CT_OBJECT_IO::AskType(CT_OBJECT_ID id, int& type) {
  const KitObject* object = KitSession::Edit().find(id);
  if (!object) return IO_ERROR_UNKNOWN_OBJECT;
  type = object->type;
  return IO_OK;
}

CT_LOGICAL CT_OBJECT_IO::IsA(CT_OBJECT_ID id, int type) {
  const KitObject* object = KitSession::Edit().find(id);
  return object && cadkit::isKindOf(object->type, type) ? CT_TRUE : CT_FALSE;
}

// Makes the match the current attribute for the field calls. The occurrence counts from 0 among
// attributes of the wanted type only: with types A, B, A, occurrence 1 of A selects index 2. When
// nothing matches, as with any negative occurrence, the earlier selection stays in force, so the
// result must be checked before fields are read.
CT_IO_ERROR CT_OBJECT_IO::SearchAttribute(CT_OBJECT_ID id, int attributeType, int occurrence) {
  KitSession& session = KitSession::Edit();
  const KitObject* object = session.find(id);
  if (!object) return IO_ERROR_UNKNOWN_OBJECT;
  int seen = 0;
  for (std::size_t i = 0; i < object->attributes.size(); ++i) {
    if (object->attributes[i].type != attributeType) continue;
    if (seen++ == occurrence) {
      // The selection is kept as an id and an index rather than as a pointer, because a later
      // AddAttribute can move the attributes in memory.
      session.mCurrentObject = id;
      session.mCurrentAttribute = i;
      session.mHasCurrentAttribute = true;
      return IO_OK;
    }
  }
  return IO_ERROR_NOT_FOUND;
}

// Appends without looking for an attribute of the same type. A second one is kept beside the first
// and is found by SearchAttribute as occurrence 1. The new attribute becomes the current one, so
// the setters can follow directly.
CT_IO_ERROR CT_OBJECT_IO::AddAttribute(CT_OBJECT_ID id, int attributeType) {
  KitSession& session = KitSession::Edit();
  KitObject* object = session.find(id);
  if (!object) return IO_ERROR_UNKNOWN_OBJECT;
  const cadkit::KitAttributeDefinition* definition = cadkit::findAttributeDefinition(attributeType);
  // Refused before anything is appended, so a type without a definition changes neither the object
  // nor the selection.
  if (!definition) return IO_ERROR_NOT_SUPPORTED;
  object->attributes.push_back(cadkit::makeAttribute(*definition));
  session.mCurrentObject = id;
  session.mCurrentAttribute = object->attributes.size() - 1;
  session.mHasCurrentAttribute = true;
  return IO_OK;
}

CT_IO_ERROR CT_OBJECT_IO::AskShowAttribute(CT_OBJECT_ID id, int& show) {
  const KitObject* object = KitSession::Edit().find(id);
  if (!object) return IO_ERROR_UNKNOWN_OBJECT;
  show = object->show;
  return IO_OK;
}

CT_IO_ERROR CT_ATTRIB_DEFINITION_IO::AskAttributeDefinition(int attributeType, CT_STR& name,
                                                            std::uint8_t& userDefined,
                                                            std::uint16_t& fieldCount) {
  const cadkit::KitAttributeDefinition* definition = cadkit::findAttributeDefinition(attributeType);
  if (!definition) return IO_ERROR_NOT_FOUND;
  name = CT_STR(definition->name);
  // Reported as 0 for each type in the table: no definition counts as user defined.
  userDefined = 0;
  fieldCount = static_cast<std::uint16_t>(definition->fields.size());
  return IO_OK;
}

CT_IO_ERROR CT_ATTRIB_DEFINITION_IO::AskFieldDefinition(int attributeType, int field,
                                                        int& fieldType, CT_STR& name) {
  const cadkit::KitAttributeDefinition* definition = cadkit::findAttributeDefinition(attributeType);
  if (!definition) return IO_ERROR_NOT_FOUND;
  // A bad field index gives another code than an unknown attribute type, so a caller can tell
  // which argument was wrong. With three fields the valid indices are 0 to 2.
  if (field < 0 || static_cast<std::size_t>(field) >= definition->fields.size())
    return IO_ERROR_BAD_ARGUMENT;
  fieldType = definition->fields[static_cast<std::size_t>(field)].type;
  name = CT_STR(definition->fields[static_cast<std::size_t>(field)].name);
  return IO_OK;
}

CT_IO_ERROR CT_CURRENT_ATTRIB_IO::AskIntField(int field, int& value) {
  const cadkit::KitField* stored = currentField(field);
  if (!stored) return IO_ERROR_NOT_FOUND;
  if (const auto* integer = std::get_if<int>(stored)) {
    value = *integer;
    return IO_OK;
  }
  if (const auto* real = std::get_if<double>(stored)) {
    // Has to come before the cast, since converting a double outside the range of int is undefined
    // behaviour in C++. NaN would pass both comparisons, hence the finiteness test.
    if (!std::isfinite(*real) || *real < std::numeric_limits<int>::min() ||
        *real > std::numeric_limits<int>::max())
      return IO_ERROR_WRONG_TYPE;
    value = static_cast<int>(*real);
    return IO_OK;
  }
  return IO_ERROR_WRONG_TYPE;
}

CT_IO_ERROR CT_CURRENT_ATTRIB_IO::AskDblField(int field, double& value) {
  const cadkit::KitField* stored = currentField(field);
  if (!stored) return IO_ERROR_NOT_FOUND;
  if (const auto* real = std::get_if<double>(stored)) {
    value = *real;
    return IO_OK;
  }
  // Each 32-bit integer fits a double exactly, so unlike the way back this needs no range test.
  if (const auto* integer = std::get_if<int>(stored)) {
    value = *integer;
    return IO_OK;
  }
  return IO_ERROR_WRONG_TYPE;
}

CT_IO_ERROR CT_CURRENT_ATTRIB_IO::AskStrField(int field, CT_STR& value) {
  const cadkit::KitField* stored = currentField(field);
  if (!stored) return IO_ERROR_NOT_FOUND;
  if (const auto* text = std::get_if<std::string>(stored)) {
    value = CT_STR(*text);
    return IO_OK;
  }
  // Numbers are not turned into text: a field holding 5 is an error here, not "5".
  return IO_ERROR_WRONG_TYPE;
}

CT_IO_ERROR CT_CURRENT_ATTRIB_IO::SetIntField(int field, int value) {
  return setCurrentField(field, CT_FIELD_INTEGER, value);
}

CT_IO_ERROR CT_CURRENT_ATTRIB_IO::SetDblField(int field, double value) {
  return setCurrentField(field, CT_FIELD_DOUBLE, value);
}

CT_IO_ERROR CT_CURRENT_ATTRIB_IO::SetStrField(int field, const CT_STR& value) {
  return setCurrentField(field, CT_FIELD_STRING, value.str());
}

CT_IO_ERROR CT_MATERIAL_IO::AskIndexedColor(CT_COLOR_ID colorId, CT_COLOR& color) {
  const KitSession& session = KitSession::Edit();
  // Ids count from 1 and 0 means no colour. With three colours, ids 1 to 3 are valid and id 3
  // reads mColors[2].
  if (colorId == 0 || colorId > session.mColors.size()) return IO_ERROR_NOT_FOUND;
  color = session.mColors[colorId - 1];
  return IO_OK;
}

CT_IO_ERROR CT_MATERIAL_IO::AskParameters(CT_MATERIAL_ID materialId, CT_STR& name,
                                          CT_COLOR& diffuse, CT_COLOR& ambient, CT_COLOR& specular,
                                          float& shininess, float& transparency, float& reflexion,
                                          int& texture) {
  const KitSession& session = KitSession::Edit();
  // The same numbering as for colours: id 1 is the first material and 0 is none.
  if (materialId == 0 || materialId > session.mMaterials.size()) return IO_ERROR_NOT_FOUND;
  const cadkit::KitMaterial& material = session.mMaterials[materialId - 1];
  name = CT_STR(material.name);
  diffuse = material.diffuse;
  ambient = material.ambient;
  specular = material.specular;
  shininess = material.shininess;
  transparency = material.transparency;
  reflexion = material.reflexion;
  texture = 0;
  return IO_OK;
}

CT_IO_ERROR CT_MATERIAL_IO::DefineNewMaterial(CT_MATERIAL_ID& materialId, const CT_STR& name,
                                              const CT_COLOR& diffuse, const CT_COLOR& ambient,
                                              const CT_COLOR& specular, float shininess,
                                              float transparency, float reflexion) {
  KitSession& session = KitSession::Edit();
  if (!session.mStarted) return IO_ERROR_NOT_STARTED;
  // Nothing is compared with the materials already there, so defining the same one twice gives two
  // ids.
  session.mMaterials.push_back(
      {name.str(), diffuse, ambient, specular, shininess, transparency, reflexion});
  // The size after the append is the id of the new entry: the third material gets 3. Ids are
  // places in the list, so removing or reordering entries would make ids already handed out name
  // other materials.
  materialId = static_cast<CT_MATERIAL_ID>(session.mMaterials.size());
  return IO_OK;
}
