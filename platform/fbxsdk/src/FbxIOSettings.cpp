/*
 * Stores boolean options as properties of the settings object, looked up by name; a name without a
 * property yields the caller's default.
 */
#include "FbxClassRecord.h"

#include <fbxsdk/FbxIOSettings.h>

FBXSDK_OBJECT_IMPLEMENT(FbxIOSettings, FbxObject)

void FbxIOSettings::SetBoolProp(const char* name, bool value) {
  FbxProperty property = FbxProperty::Create(this, FbxBoolDT, name);
  property.Set(value);
}

bool FbxIOSettings::GetBoolProp(const char* name, bool defaultValue) const {
  const FbxProperty property = FindProperty(name);
  return property.IsValid() ? property.Get<bool>() : defaultValue;
}
