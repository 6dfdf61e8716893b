// The kit's attributes of an object into a variant map. Three shapes of
// attribute type: named values (field 0 the key, field 1 the value), typed
// field records (every field under its own name) and single-field types
// (the value under the type's name). Repeated keys keep every value
// (multiInsertAndDestroy without list mode).

#include <qzCoreTechno/qzCaoMeshDriver.h>
#include <qzCoreTechno/qzCoreTechnoInterface.h>

namespace qz {

namespace {

// Field types of the kit interface.
constexpr int kIntegerField = 0;
constexpr int kRealField = 1;
constexpr int kTextField = 2;

// The field of the kit's current attribute, typed; false when it cannot
// be read or its type carries no value.
bool readField(qzCt::qzCoreTechnoInterface& kit, int field, int type, qzVariant& value) {
  switch (type) {
  case kIntegerField: {
    int number = 0;
    if (!kit.askIntField(field, number)) return false;
    value = qzVariant(number);
    return true;
  }
  case kRealField: {
    double number = 0;
    if (!kit.askDoubleField(field, number)) return false;
    value = qzVariant(number);
    return true;
  }
  case kTextField: {
    const char* text = nullptr;
    if (!kit.askStringField(field, text) || !text) return false;
    value = qzVariant(std::string(text));
    return true;
  }
  default: return false;
  }
}

} // namespace

void qzCaoMeshDriver::readSemanticMetadata(std::uint64_t objectId, qzVariant::qzVariantMapImpl& map) {
  if (!mSession || !mSession->loadMetadata || !mCtInterface) return;
  for (int index : {7, 6, 5}) readNamedValueAttributes(objectId, index, map);
  for (int index : {2, 8, 3, 1, 9}) readFieldAttributes(objectId, index, map);
  for (int index : {4, 0, 11}) readSingleFieldAttributes(objectId, index, map);
  if (mAddFileNameToMetadata) readSingleFieldAttributes(objectId, 10, map);
  for (int index : {12, 13}) readSingleFieldAttributes(objectId, index, map);
}

void qzCaoMeshDriver::readNamedValueAttributes(std::uint64_t objectId, int attributeIndex,
                                               qzVariant::qzVariantMapImpl& map) {
  qzCt::qzCoreTechnoInterface& kit = *mCtInterface;
  std::uint16_t fieldCount = 0;
  const char* typeName = nullptr;
  if (!kit.askAttributeDefinition(attributeIndex, fieldCount, typeName) || fieldCount != 2) return;
  int valueType = 0;
  const char* fieldName = nullptr;
  if (!kit.askFieldDefinition(attributeIndex, 1, valueType, fieldName)) return;
  for (int occurrence = 0; kit.searchAttribute(objectId, attributeIndex, occurrence); ++occurrence) {
    const char* key = nullptr;
    if (!kit.askStringField(0, key) || !key) continue;
    const std::string keyText(key);
    qzVariant value;
    if (readField(kit, 1, valueType, value)) map.multiInsertAndDestroy(keyText, value, false);
  }
}

void qzCaoMeshDriver::readFieldAttributes(std::uint64_t objectId, int attributeIndex,
                                          qzVariant::qzVariantMapImpl& map) {
  qzCt::qzCoreTechnoInterface& kit = *mCtInterface;
  std::uint16_t fieldCount = 0;
  const char* typeName = nullptr;
  if (!kit.askAttributeDefinition(attributeIndex, fieldCount, typeName)) return;
  for (int occurrence = 0; kit.searchAttribute(objectId, attributeIndex, occurrence); ++occurrence) {
    for (int field = 0; field < fieldCount; ++field) {
      int type = 0;
      const char* name = nullptr;
      if (!kit.askFieldDefinition(attributeIndex, field, type, name) || !name) continue;
      const std::string key(name);
      qzVariant value;
      if (readField(kit, field, type, value)) map.multiInsertAndDestroy(key, value, false);
    }
  }
}

void qzCaoMeshDriver::readSingleFieldAttributes(std::uint64_t objectId, int attributeIndex,
                                                qzVariant::qzVariantMapImpl& map) {
  qzCt::qzCoreTechnoInterface& kit = *mCtInterface;
  std::uint16_t fieldCount = 0;
  const char* typeName = nullptr;
  if (!kit.askAttributeDefinition(attributeIndex, fieldCount, typeName) || fieldCount != 1 || !typeName) return;
  const std::string key(typeName);
  int type = 0;
  const char* fieldName = nullptr;
  if (!kit.askFieldDefinition(attributeIndex, 0, type, fieldName)) return;
  for (int occurrence = 0; kit.searchAttribute(objectId, attributeIndex, occurrence); ++occurrence) {
    qzVariant value;
    if (readField(kit, 0, type, value)) map.multiInsertAndDestroy(key, value, false);
  }
}

} // namespace qz
