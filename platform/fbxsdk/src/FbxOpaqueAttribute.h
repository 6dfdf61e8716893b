#pragma once

#include <fbxsdk/FbxNodeAttribute.h>

/// The attribute of a node whose kind the stand-in reads from files but
/// does not model (camera, light, skeleton, NURBS surface...): it only
/// answers its kind, so that callers can tell what they skip.
class FbxOpaqueAttribute : public FbxNodeAttribute {
  FBXSDK_OBJECT_DECLARE(FbxOpaqueAttribute)

  EType GetAttributeType() const override { return mType; }
  void setAttributeType(EType type) { mType = type; }

protected:
  using FbxNodeAttribute::FbxNodeAttribute;

private:
  EType mType = eUnknown;
};
