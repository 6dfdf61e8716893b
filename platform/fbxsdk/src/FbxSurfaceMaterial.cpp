/*
 * Declares the material classes and the metadata class with their parents, and gives the materials
 * their properties. The constructors chain from base to derived, so a Phong material first gets
 * the general properties, then the Lambert ones, then its own specular and reflection ones. Each
 * property is created on the object with a type, a name and a default value, and its handle is
 * kept in a member.
 */
#include "FbxClassRecord.h"
#include "FbxOwnProperty.h"

#include <fbxsdk/FbxObjectMetaData.h>
#include <fbxsdk/FbxSurfaceLambert.h>
#include <fbxsdk/FbxSurfaceMaterial.h>
#include <fbxsdk/FbxSurfacePhong.h>

using fbxsdk_impl::ownProperty;

FBXSDK_OBJECT_IMPLEMENT(FbxSurfaceMaterial, FbxObject)
FBXSDK_OBJECT_IMPLEMENT(FbxSurfaceLambert, FbxSurfaceMaterial)
FBXSDK_OBJECT_IMPLEMENT(FbxSurfacePhong, FbxSurfaceLambert)
FBXSDK_OBJECT_IMPLEMENT(FbxObjectMetaData, FbxObject)

FbxSurfaceMaterial::FbxSurfaceMaterial(FbxManager& manager, const char* name) : FbxObject(manager, name) {
  ShadingModel = ownProperty(this, FbxStringDT, "ShadingModel", FbxString("unknown"));
  MultiLayer = ownProperty(this, FbxBoolDT, "MultiLayer", false);
}

FbxSurfaceLambert::FbxSurfaceLambert(FbxManager& manager, const char* name) : FbxSurfaceMaterial(manager, name) {
  // The base constructor has already created ShadingModel as "unknown", so derived classes set its
  // value instead of creating it again. A Phong material goes from "unknown" through "lambert" to
  // "phong".
  ShadingModel.Set(FbxString("lambert"));
  Emissive = ownProperty(this, FbxColor3DT, "EmissiveColor", FbxDouble3(0, 0, 0), true);
  EmissiveFactor = ownProperty(this, FbxNumberDT, "EmissiveFactor", 1.0, true);
  Ambient = ownProperty(this, FbxColor3DT, "AmbientColor", FbxDouble3(0.2, 0.2, 0.2), true);
  AmbientFactor = ownProperty(this, FbxNumberDT, "AmbientFactor", 1.0, true);
  Diffuse = ownProperty(this, FbxColor3DT, "DiffuseColor", FbxDouble3(0.8, 0.8, 0.8), true);
  DiffuseFactor = ownProperty(this, FbxNumberDT, "DiffuseFactor", 1.0, true);
  TransparencyFactor = ownProperty(this, FbxNumberDT, "TransparencyFactor", 0.0, true);
}

FbxSurfacePhong::FbxSurfacePhong(FbxManager& manager, const char* name) : FbxSurfaceLambert(manager, name) {
  ShadingModel.Set(FbxString("phong"));
  Specular = ownProperty(this, FbxColor3DT, "SpecularColor", FbxDouble3(0.2, 0.2, 0.2), true);
  SpecularFactor = ownProperty(this, FbxNumberDT, "SpecularFactor", 1.0, true);
  Shininess = ownProperty(this, FbxNumberDT, "ShininessExponent", 20.0, true);
  ReflectionFactor = ownProperty(this, FbxNumberDT, "ReflectionFactor", 1.0, true);
}
