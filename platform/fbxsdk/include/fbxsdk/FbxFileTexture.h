#pragma once

#include <fbxsdk/FbxTexture.h>

/// A texture read from an image file. The file name is kept as given
/// (absolute, or relative with either separator, as files from other systems
/// hold it); the relative name is what files also record beside it.
class FBXSDK_EXPORT FbxFileTexture : public FbxTexture {
  FBXSDK_OBJECT_DECLARE(FbxFileTexture)

  enum EMaterialUse : int { eModelMaterial = 0, eDefaultMaterial = 1 };

  /// False for null.
  bool SetFileName(const char* fileName);
  const char* GetFileName() const { return mFileName.c_str(); }
  bool SetRelativeFileName(const char* fileName);
  const char* GetRelativeFileName() const { return mRelativeFileName.c_str(); }
  EMaterialUse GetMaterialUse() const;
  void SetMaterialUse(EMaterialUse use);

protected:
  FbxFileTexture(FbxManager& manager, const char* name);
  void Construct(const FbxObject* from) override;

private:
  std::string mFileName;
  std::string mRelativeFileName;
  FbxPropertyT<int> mMaterialUse;
};
