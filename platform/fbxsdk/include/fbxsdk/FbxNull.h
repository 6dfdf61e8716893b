#pragma once

#include <fbxsdk/FbxNodeAttribute.h>

/// The attribute of a node that only groups and places its children.
class FBXSDK_EXPORT FbxNull : public FbxNodeAttribute {
  FBXSDK_OBJECT_DECLARE(FbxNull)

  EType GetAttributeType() const override { return eNull; }

protected:
  using FbxNodeAttribute::FbxNodeAttribute;
};
