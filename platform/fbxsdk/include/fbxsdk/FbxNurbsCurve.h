#pragma once

#include <fbxsdk/FbxGeometryBase.h>

/// A NURBS curve. The stand-in keeps its control points only; it is written
/// to files as a curve geometry with its points and no knots.
class FBXSDK_EXPORT FbxNurbsCurve : public FbxGeometryBase {
  FBXSDK_OBJECT_DECLARE(FbxNurbsCurve)

  EType GetAttributeType() const override { return eNurbsCurve; }

protected:
  using FbxGeometryBase::FbxGeometryBase;
};
