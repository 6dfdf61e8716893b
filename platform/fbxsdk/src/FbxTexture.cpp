/*
 * Keeps the settings of a texture as properties of the object, created with their defaults by the
 * constructors and then read and written by the accessors. Enumerations are stored as integers and
 * turned back into their types on reading. A file texture adds a material use property and two
 * file names; the names are plain members, which Construct takes over from a source object.
 */
#include "FbxClassRecord.h"
#include "FbxOwnProperty.h"

#include <fbxsdk/FbxFileTexture.h>
#include <fbxsdk/FbxTexture.h>

using fbxsdk_impl::ownProperty;

FBXSDK_OBJECT_IMPLEMENT(FbxTexture, FbxObject)
FBXSDK_OBJECT_IMPLEMENT(FbxFileTexture, FbxTexture)

FbxTexture::FbxTexture(FbxManager& manager, const char* name) : FbxObject(manager, name) {
  UVSet = ownProperty(this, FbxStringDT, "UVSet", FbxString("default"));
  mTranslation = ownProperty(this, FbxVectorDT, "Translation", FbxDouble3(0, 0, 0), true);
  mScaling = ownProperty(this, FbxVectorDT, "Scaling", FbxDouble3(1, 1, 1), true);
  mRotation = ownProperty(this, FbxVectorDT, "Rotation", FbxDouble3(0, 0, 0), true);
  mWrapModeU = ownProperty(this, FbxEnumDT, "WrapModeU", static_cast<int>(eRepeat));
  mWrapModeV = ownProperty(this, FbxEnumDT, "WrapModeV", static_cast<int>(eRepeat));
  mTextureUse = ownProperty(this, FbxEnumDT, "TextureTypeUse", static_cast<int>(eStandard));
  mMappingType = ownProperty(this, FbxEnumDT, "CurrentMappingType", static_cast<int>(eUV));
  mSwapUV = ownProperty(this, FbxBoolDT, "SwapUV", false);
}

// A stored integer other than eClamp reads as eRepeat, so callers get one of these two modes
// whatever the property holds.
FbxTexture::EWrapMode FbxTexture::GetWrapModeU() const { return mWrapModeU.Get() == eClamp ? eClamp : eRepeat; }

FbxTexture::EWrapMode FbxTexture::GetWrapModeV() const { return mWrapModeV.Get() == eClamp ? eClamp : eRepeat; }

void FbxTexture::SetWrapMode(EWrapMode u, EWrapMode v) {
  mWrapModeU.Set(u);
  mWrapModeV.Set(v);
}

double FbxTexture::GetTranslationU() const { return mTranslation.Get()[0]; }
double FbxTexture::GetTranslationV() const { return mTranslation.Get()[1]; }
// U and V fill the first two components, which the getters read back; the third is reset to 0 on
// each call.
void FbxTexture::SetTranslation(double u, double v) { mTranslation.Set(FbxDouble3(u, v, 0.0)); }
double FbxTexture::GetScaleU() const { return mScaling.Get()[0]; }
double FbxTexture::GetScaleV() const { return mScaling.Get()[1]; }
// The third component is reset to 1, the neutral scale and the default, where the translation uses
// 0.
void FbxTexture::SetScale(double u, double v) { mScaling.Set(FbxDouble3(u, v, 1.0)); }
void FbxTexture::SetRotation(double u, double v, double w) { mRotation.Set(FbxDouble3(u, v, w)); }
FbxDouble3 FbxTexture::GetRotation() const { return mRotation.Get(); }
FbxTexture::ETextureUse FbxTexture::GetTextureUse() const { return static_cast<ETextureUse>(mTextureUse.Get()); }
void FbxTexture::SetTextureUse(ETextureUse use) { mTextureUse.Set(use); }
FbxTexture::EMappingType FbxTexture::GetMappingType() const { return static_cast<EMappingType>(mMappingType.Get()); }
void FbxTexture::SetMappingType(EMappingType type) { mMappingType.Set(type); }
bool FbxTexture::GetSwapUV() const { return mSwapUV.Get(); }
void FbxTexture::SetSwapUV(bool swap) { mSwapUV.Set(swap); }

FbxFileTexture::FbxFileTexture(FbxManager& manager, const char* name) : FbxTexture(manager, name) {
  mMaterialUse = ownProperty(this, FbxEnumDT, "UseMaterial", static_cast<int>(eModelMaterial));
}

// Runs the base step first, then copies the names. A source that is no file texture leaves both
// names untouched.
void FbxFileTexture::Construct(const FbxObject* from) {
  FbxTexture::Construct(from);
  if (const auto* other = FbxCast<FbxFileTexture>(from)) {
    mFileName = other->mFileName;
    mRelativeFileName = other->mRelativeFileName;
  }
}

bool FbxFileTexture::SetFileName(const char* fileName) {
  // Null is refused and the earlier name stays.
  if (!fileName) return false;
  mFileName = fileName;
  return true;
}

bool FbxFileTexture::SetRelativeFileName(const char* fileName) {
  if (!fileName) return false;
  mRelativeFileName = fileName;
  return true;
}

FbxFileTexture::EMaterialUse FbxFileTexture::GetMaterialUse() const {
  // As with the wrap modes, a value other than eDefaultMaterial falls back to the default,
  // eModelMaterial.
  return mMaterialUse.Get() == eDefaultMaterial ? eDefaultMaterial : eModelMaterial;
}

void FbxFileTexture::SetMaterialUse(EMaterialUse use) { mMaterialUse.Set(use); }
