#pragma once

#include <fbxsdk/FbxSurfaceLambert.h>

/// A Phong material: a Lambert one with specular colour, factor, shininess
/// (default 20) and reflection factor.
class FBXSDK_EXPORT FbxSurfacePhong : public FbxSurfaceLambert {
  FBXSDK_OBJECT_DECLARE(FbxSurfacePhong)

  FbxPropertyT<FbxDouble3> Specular;
  FbxPropertyT<FbxDouble> SpecularFactor;
  FbxPropertyT<FbxDouble> Shininess;
  FbxPropertyT<FbxDouble> ReflectionFactor;

protected:
  FbxSurfacePhong(FbxManager& manager, const char* name);
};
