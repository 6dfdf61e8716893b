#pragma once

#include <fbxsdk/FbxObject.h>

/// Free-form data attached to objects: its name tells what it is, its user
/// properties (FbxProperty::Create) hold the values. It is connected as a
/// source to the objects it describes.
class FBXSDK_EXPORT FbxObjectMetaData : public FbxObject {
  FBXSDK_OBJECT_DECLARE(FbxObjectMetaData)

protected:
  using FbxObject::FbxObject;
};
