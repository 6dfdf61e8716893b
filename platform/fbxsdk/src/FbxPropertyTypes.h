#pragma once

#include "FbxRecord.h"

#include <fbxsdk/FbxDataType.h>
#include <fbxsdk/FbxProperty.h>

#include <string>
#include <vector>

namespace fbxsdk_impl {

/// The data type that a Properties70 type name stands for. Names the writer
/// writes (the data types' own names) map back exactly; the usual other
/// spellings ("Integer", "ColorRGB", "Bool"...) map to their types; an
/// unknown name takes its type from the values (a string, one whole number,
/// one real, or 2, 3, 4 or 16 numbers). Types the stand-in does not store
/// (objects, compounds, references, dates) give FbxUndefinedDT.
FbxDataType dataTypeOfFileProperty(const std::string& typeName, const std::vector<const FbxRecordValue*>& values);

/// Sets the property from the values of its Properties70 entry; false when
/// they do not fit its type. Unsigned 64-bit values travel as their bit
/// pattern in a signed 64-bit value.
bool assignFileValues(FbxProperty& property, const std::vector<const FbxRecordValue*>& values);

} // namespace fbxsdk_impl
