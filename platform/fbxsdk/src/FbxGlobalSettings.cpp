/*
 * Copies the axis system and system unit from the source object, after the base part, if that
 * source is itself a FbxGlobalSettings.
 */
#include "FbxClassRecord.h"

#include <fbxsdk/FbxGlobalSettings.h>

FBXSDK_OBJECT_IMPLEMENT(FbxGlobalSettings, FbxObject)

void FbxGlobalSettings::Construct(const FbxObject* from) {
  FbxObject::Construct(from);
  if (const auto* other = FbxCast<FbxGlobalSettings>(from)) {
    mAxisSystem = other->mAxisSystem;
    mSystemUnit = other->mSystemUnit;
  }
}
