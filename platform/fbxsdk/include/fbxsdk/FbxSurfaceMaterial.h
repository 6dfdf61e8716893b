#pragma once

#include <fbxsdk/FbxObject.h>

/// The base of materials: a shading model name ("lambert", "phong").
/// Textures connect to the material's colour properties.
class FBXSDK_EXPORT FbxSurfaceMaterial : public FbxObject {
  FBXSDK_OBJECT_DECLARE(FbxSurfaceMaterial)

  FbxPropertyT<FbxString> ShadingModel;
  FbxPropertyT<bool> MultiLayer;

protected:
  FbxSurfaceMaterial(FbxManager& manager, const char* name);
};
