#pragma once

#include <fbxsdk/FbxObject.h>

/// The options of importers and exporters, as boolean properties named by
/// path ("Export|AdvOptGrp|Fbx|EMBEDDED"). What the stand-in's exporter
/// reads: "Export|AdvOptGrp|Fbx|Material" and "...|Texture" (default true:
/// materials and textures are written), "...|EMBEDDED" (default false: the
/// bytes of file textures are embedded in FBX files and in the textures of
/// COLLADA files). Importers read none.
class FBXSDK_EXPORT FbxIOSettings : public FbxObject {
  FBXSDK_OBJECT_DECLARE(FbxIOSettings)

  /// Creates the property when it is missing.
  void SetBoolProp(const char* name, bool value);
  /// `defaultValue` when no such property exists.
  bool GetBoolProp(const char* name, bool defaultValue) const;

protected:
  using FbxObject::FbxObject;
};
