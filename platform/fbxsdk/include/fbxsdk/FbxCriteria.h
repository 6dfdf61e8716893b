#pragma once

#include <fbxsdk/FbxClassId.h>
#include <fbxsdk/fbxsdkExport.h>

/// Selects connected objects by class: `ObjectType(FbxTexture::ClassId)`
/// matches every texture, file textures included. A plain value.
class FBXSDK_EXPORT FbxCriteria {
public:
  /// Matches everything.
  FbxCriteria() = default;
  static FbxCriteria ObjectType(const FbxClassId& classId);

  bool IsValid(const FbxObject* object) const;

private:
  FbxClassId mClassId;
};
