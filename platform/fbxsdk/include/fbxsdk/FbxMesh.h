#pragma once

#include <fbxsdk/FbxGeometryBase.h>

#include <vector>

/// A polygon mesh: polygons as runs of control-point indices. Polygons are
/// built with BeginPolygon, AddPolygon (one call per corner) and EndPolygon;
/// a polygon ended without corners is not kept.
class FBXSDK_EXPORT FbxMesh : public FbxGeometryBase {
  FBXSDK_OBJECT_DECLARE(FbxMesh)

  EType GetAttributeType() const override { return eMesh; }

  /// Starts a polygon. A material index of 0 or more is appended to the
  /// index array of the mesh's material element when that element maps by
  /// polygon; the texture index is ignored; the group is kept per polygon.
  void BeginPolygon(int material = -1, int texture = -1, int group = -1, bool legacy = true);
  /// Adds a corner with that control-point index (not checked against the
  /// control points: readers check it); the texture-coordinate index is
  /// ignored.
  void AddPolygon(int index, int textureUVIndex = -1);
  void EndPolygon();

  int GetPolygonCount() const { return static_cast<int>(mPolygons.size()); }
  /// -1 for a polygon that does not exist.
  int GetPolygonSize(int polygon) const;
  int GetPolygonGroup(int polygon) const;
  /// The control-point index of one corner; -1 when polygon or corner does
  /// not exist.
  int GetPolygonVertex(int polygon, int position) const;
  /// The position of the polygon's first corner among all corners; -1 when
  /// it does not exist.
  int GetPolygonVertexIndex(int polygon) const;
  /// All corners, polygon after polygon (GetPolygonVertexCount of them).
  const int* GetPolygonVertices() const { return mPolygonVertices.empty() ? nullptr : mPolygonVertices.data(); }
  int GetPolygonVertexCount() const { return static_cast<int>(mPolygonVertices.size()); }

protected:
  using FbxGeometryBase::FbxGeometryBase;

  void ContentClear() override;
  bool WriteTopologyTo(FbxStream& stream) const override;
  bool ReadTopologyFrom(FbxStream& stream) override;

private:
  struct Polygon {
    int start;
    int size;
    int group;
  };

  std::vector<Polygon> mPolygons;
  std::vector<int> mPolygonVertices;
  // The polygon being built.
  bool mPolygonOpen = false;
  int mOpenStart = 0;
  int mOpenGroup = -1;
  int mOpenMaterial = -1;
};
