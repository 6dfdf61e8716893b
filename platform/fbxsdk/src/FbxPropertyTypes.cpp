/*
 * Turns the type names and values of file properties into data types and stored values.
 * dataTypeOfFileProperty picks the type a property is created with, by name first and by the shape
 * of the values second; assignFileValues then goes by the property's actual type and checks the
 * values before setting it.
 */
#include "FbxPropertyTypes.h"


namespace fbxsdk_impl {
namespace {

// Alternative spellings that files use. Each pairs the name with the storage type that holds it,
// so a "ColorRGB" is kept as three doubles.
constexpr FbxDataType kColorRGB{eFbxDouble3, "ColorRGB"};
constexpr FbxDataType kColorRGBA{eFbxDouble4, "ColorRGBA"};
constexpr FbxDataType kColorAndAlpha{eFbxDouble4, "ColorAndAlpha"};
constexpr FbxDataType kInteger{eFbxInt, "Integer"};
constexpr FbxDataType kBool{eFbxBool, "Bool"};
constexpr FbxDataType kEnum{eFbxEnum, "Enum"};
constexpr FbxDataType kDouble{eFbxDouble, "Double"};
constexpr FbxDataType kFloat{eFbxFloat, "Float"};
constexpr FbxDataType kVisibilityInheritance{eFbxBool, "Visibility Inheritance"};
constexpr FbxDataType kTime{eFbxTime, "Time"};
constexpr FbxDataType kUrl{eFbxString, "Url"};
constexpr FbxDataType kXRefUrl{eFbxString, "XRefUrl"};

// Searched from the front with an exact, case-sensitive comparison; a type missing here is guessed
// from its values.
constexpr const FbxDataType* kKnown[] = {
    &FbxCharDT,      &FbxUCharDT,    &FbxShortDT,        &FbxUShortDT,         &FbxUIntDT,
    &FbxLongLongDT,  &FbxULongLongDT, &FbxHalfFloatDT,    &FbxBoolDT,           &FbxIntDT,
    &FbxFloatDT,     &FbxDoubleDT,   &FbxDouble2DT,      &FbxDouble3DT,        &FbxDouble4DT,
    &FbxDouble4x4DT, &FbxEnumDT,     &FbxStringDT,       &FbxTimeDT,           &FbxColor3DT,
    &FbxVectorDT,    &FbxNumberDT,   &FbxLocalTranslationDT, &FbxLocalRotationDT, &FbxLocalScalingDT,
    &FbxVisibilityDT, &kColorRGB,    &kColorRGBA,        &kColorAndAlpha,      &kInteger,
    &kBool,          &kEnum,         &kDouble,           &kFloat,              &kVisibilityInheritance,
    &kTime,          &kUrl,          &kXRefUrl};

constexpr const char* kNotStored[] = {"object", "Compound", "Reference", "DateTime", "Action", "Blob", "Distance"};

} // namespace

FbxDataType dataTypeOfFileProperty(const std::string& typeName, const std::vector<const FbxRecordValue*>& values) {
  for (const FbxDataType* known : kKnown)
    if (typeName == known->GetName()) return *known;
  // This has to come before the guess by value: a "DateTime" entry holding a string would
  // otherwise become a string property.
  for (const char* skipped : kNotStored)
    if (typeName == skipped) return FbxUndefinedDT;
  if (values.empty()) return FbxUndefinedDT;
  // For an unknown name the first value decides on a string; otherwise every value must be a
  // number and their count picks the type. Three numbers give FbxDouble3DT, while five give
  // FbxUndefinedDT.
  if (values.front()->isString()) return FbxStringDT;
  for (const FbxRecordValue* value : values)
    if (!value->isNumber()) return FbxUndefinedDT;
  switch (values.size()) {
  case 1:
    return values.front()->isInteger() ? FbxLongLongDT : FbxDoubleDT;
  case 2:
    return FbxDouble2DT;
  case 3:
    return FbxDouble3DT;
  case 4:
    return FbxDouble4DT;
  case 16:
    return FbxDouble4x4DT;
  default:
    return FbxUndefinedDT;
  }
}

bool assignFileValues(FbxProperty& property, const std::vector<const FbxRecordValue*>& values) {
  const EFbxType type = property.GetPropertyDataType().GetType();
  // Requires at least `count` values, the first `count` of them numeric; extra values are ignored.
  const auto numbers = [&](std::size_t count) {
    if (values.size() < count) return false;
    for (std::size_t i = 0; i < count; ++i)
      if (!values[i]->isNumber()) return false;
    return true;
  };
  switch (type) {
  case eFbxString:
    return !values.empty() && values.front()->isString() && property.Set(FbxString(values.front()->asString()));
  case eFbxDouble2:
    return numbers(2) && property.Set(FbxDouble2(values[0]->asReal(), values[1]->asReal()));
  case eFbxDouble3:
    return numbers(3) && property.Set(FbxDouble3(values[0]->asReal(), values[1]->asReal(), values[2]->asReal()));
  case eFbxDouble4:
    return numbers(4) &&
           property.Set(FbxDouble4(values[0]->asReal(), values[1]->asReal(), values[2]->asReal(), values[3]->asReal()));
  case eFbxDouble4x4: {
    if (!numbers(16)) return false;
    FbxDouble4x4 matrix;
    // The values fill the matrix row by row: value 6 lands in row 1, column 2.
    for (std::size_t i = 0; i < 16; ++i) matrix[i / 4][i % 4] = values[i]->asReal();
    return property.Set(matrix);
  }
  case eFbxULongLong:
    // The cast restores the bit pattern, so a file value of -1 becomes 18446744073709551615. The
    // default branch would pass it on as signed, and it would be clamped to 0.
    return numbers(1) && property.Set(static_cast<std::uint64_t>(values[0]->asInteger()));
  case eFbxHalfFloat:
  case eFbxFloat:
  case eFbxDouble:
    return numbers(1) && property.Set(values[0]->asReal());
  default:
    if (!numbers(1)) return false;
    // Reals are passed on as reals, so that the property does the clamping for its own type.
    if (values[0]->isReal()) return property.Set(values[0]->asReal());
    return property.Set(static_cast<std::int64_t>(values[0]->asInteger()));
  }
}

} // namespace fbxsdk_impl
