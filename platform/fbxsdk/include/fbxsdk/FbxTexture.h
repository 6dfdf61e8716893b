#pragma once

#include <fbxsdk/FbxObject.h>

/// The base of textures: how a texture is laid on its UV set. Every
/// setting is a property, so that it travels with the file.
class FBXSDK_EXPORT FbxTexture : public FbxObject {
  FBXSDK_OBJECT_DECLARE(FbxTexture)

  enum EWrapMode : int { eRepeat = 0, eClamp = 1 };
  enum ETextureUse : int { eStandard = 0, eShadowMap = 1, eLightMap = 2 };
  enum EMappingType : int { eNull = 0, ePlanar = 1, eSpherical = 2, eCylindrical = 3, eBox = 4, eFace = 5, eUV = 6 };

  /// The UV set the texture is laid on, by name ("default" unless set).
  FbxPropertyT<FbxString> UVSet;

  EWrapMode GetWrapModeU() const;
  EWrapMode GetWrapModeV() const;
  void SetWrapMode(EWrapMode u, EWrapMode v);
  double GetTranslationU() const;
  double GetTranslationV() const;
  void SetTranslation(double u, double v);
  double GetScaleU() const;
  double GetScaleV() const;
  void SetScale(double u, double v);
  void SetRotation(double u, double v, double w = 0.0);
  FbxDouble3 GetRotation() const;
  ETextureUse GetTextureUse() const;
  void SetTextureUse(ETextureUse use);
  EMappingType GetMappingType() const;
  void SetMappingType(EMappingType type);
  bool GetSwapUV() const;
  void SetSwapUV(bool swap);

protected:
  FbxTexture(FbxManager& manager, const char* name);

private:
  FbxPropertyT<FbxDouble3> mTranslation;
  FbxPropertyT<FbxDouble3> mScaling;
  FbxPropertyT<FbxDouble3> mRotation;
  FbxPropertyT<int> mWrapModeU;
  FbxPropertyT<int> mWrapModeV;
  FbxPropertyT<int> mTextureUse;
  FbxPropertyT<int> mMappingType;
  FbxPropertyT<bool> mSwapUV;
};
