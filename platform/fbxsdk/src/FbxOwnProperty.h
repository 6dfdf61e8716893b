#pragma once

#include <fbxsdk/FbxObject.h>
#include <fbxsdk/FbxProperty.h>

namespace fbxsdk_impl {

/// A property that a class declares for all its objects (not user-defined),
/// with its default value; animatable ones are flagged "A" in files.
template <class T>
FbxPropertyT<T> ownProperty(FbxObject* object, const FbxDataType& type, const char* name, const T& value,
                            bool animatable = false) {
  FbxPropertyT<T> property = FbxProperty::Create(object, type, name, "", false);
  property.ModifyFlag(FbxProperty::eUserDefined, false);
  property.ModifyFlag(FbxProperty::eAnimatable, animatable);
  property.Set(value);
  return property;
}

} // namespace fbxsdk_impl
