#pragma once

#include <fbxsdk/FbxSurfaceMaterial.h>

/// A Lambert material. Defaults: emissive black, ambient 0.2 grey, diffuse
/// 0.8 grey, factors 1, transparency factor 0 (opaque).
class FBXSDK_EXPORT FbxSurfaceLambert : public FbxSurfaceMaterial {
  FBXSDK_OBJECT_DECLARE(FbxSurfaceLambert)

  FbxPropertyT<FbxDouble3> Emissive;
  FbxPropertyT<FbxDouble> EmissiveFactor;
  FbxPropertyT<FbxDouble3> Ambient;
  FbxPropertyT<FbxDouble> AmbientFactor;
  FbxPropertyT<FbxDouble3> Diffuse;
  FbxPropertyT<FbxDouble> DiffuseFactor;
  FbxPropertyT<FbxDouble> TransparencyFactor;

protected:
  FbxSurfaceLambert(FbxManager& manager, const char* name);
};
