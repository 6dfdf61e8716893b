#pragma once

#include <fbxsdk/FbxObject.h>

class FbxNode;

/// What a node is: a mesh, a null (grouping) node, a camera, a light...
/// An attribute may be shared by several nodes (instancing): the nodes are
/// its destinations.
class FBXSDK_EXPORT FbxNodeAttribute : public FbxObject {
  FBXSDK_OBJECT_DECLARE(FbxNodeAttribute)

  /// The kinds of attribute. The values cross the interface and never change.
  enum EType : int {
    eUnknown = 0,
    eNull = 1,
    eMarker = 2,
    eSkeleton = 3,
    eMesh = 4,
    eNurbs = 5,
    ePatch = 6,
    eCamera = 7,
    eCameraStereo = 8,
    eCameraSwitcher = 9,
    eLight = 10,
    eOpticalMarker = 12,
    eNurbsCurve = 13,
    eTrimNurbsSurface = 14,
    eBoundary = 15,
    eNurbsSurface = 16,
    eShape = 17,
    eLODGroup = 18,
    eSubDiv = 19,
    eCachedEffect = 20,
    eLine = 21
  };

  /// eUnknown here; each kind of attribute answers its own.
  virtual EType GetAttributeType() const;
  int GetNodeCount() const;
  FbxNode* GetNode(int index = 0) const;

protected:
  using FbxObject::FbxObject;
};
