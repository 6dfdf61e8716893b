#pragma once

#include <fbxsdk/FbxLayerContainer.h>

#include <vector>

/// A geometry: control points (x, y, z, w) and layers. Its content (control
/// points, layers, elements and whatever the subclass adds through the
/// topology hooks) is what ContentUnload hands to the peripheral.
class FBXSDK_EXPORT FbxGeometryBase : public FbxLayerContainer {
  FBXSDK_OBJECT_DECLARE(FbxGeometryBase)

  /// Resizes the control points to `count` (new ones are zero).
  void InitControlPoints(int count);
  int GetControlPointsCount() const { return static_cast<int>(mControlPoints.size()); }
  /// GetControlPointsCount() points, writable; null when there are none.
  FbxVector4* GetControlPoints() { return mControlPoints.empty() ? nullptr : mControlPoints.data(); }
  const FbxVector4* GetControlPoints() const { return mControlPoints.empty() ? nullptr : mControlPoints.data(); }
  /// (0, 0, 0, 0) outside the points.
  FbxVector4 GetControlPointAt(int index) const;
  /// Grows the points when index is past the end; negative indices are
  /// refused.
  void SetControlPointAt(const FbxVector4& point, int index);

  /// The material element of layer 0, made (with layer 0 when it is missing)
  /// unless it exists.
  FbxLayerElementMaterial* CreateElementMaterial();
  /// The material element of a layer, or null.
  FbxLayerElementMaterial* GetElementMaterial(int layer = 0) const;

  /// The content: a versioned header, the control points, the elements and
  /// layers, then the subclass's topology. Reading checks every count
  /// against what the stream actually gives.
  bool ContentWriteTo(FbxStream& stream) const override;
  bool ContentReadFrom(FbxStream& stream) override;

protected:
  using FbxLayerContainer::FbxLayerContainer;

  void ContentClear() override;
  /// What a subclass adds to the content (the polygons of a mesh).
  virtual bool WriteTopologyTo(FbxStream& stream) const;
  virtual bool ReadTopologyFrom(FbxStream& stream);

private:
  std::vector<FbxVector4> mControlPoints;
};
