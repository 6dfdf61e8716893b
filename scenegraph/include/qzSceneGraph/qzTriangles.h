#pragma once

#include <qzSceneGraph/qzBaseGeometry.h>

#include <Wm4/Box3.h>
#include <Wm4/Triangle3.h>
#include <Wm4/Vector2.h>
#include <Wm4/Vector3.h>

namespace qz {

class qzAttributes;

/// Geometry whose vertices form triangles: triangle access in model and
/// world space, the principal-component box, and the model-space
/// computations that UpdateMS drives (vertex normals, tangent frames from
/// texture coordinates or from curvature, the invert frame).
///
/// The computations skip every triangle that GetTriangle refuses, and
/// GetTriangle refuses a triangle with an index that is not a vertex of the
/// vertex buffer: indices come from files. Degenerate cases give zero
/// vectors. A group (normals, tangents, bitangents) is written only when the
/// layout has its three channels. Used by the thread that owns the scene.
///
/// Record: the base geometry's; nothing of its own.
class QZSCENEGRAPH_EXPORT qzTriangles : public qzBaseGeometry {
public:
  using tVector = Wm4::Vector3<float>;
  using tTexCoord = Wm4::Vector2<float>;

  static const qzRtti TYPE;

  ~qzTriangles() override;
  const qzRtti& GetType() const override;

  bool PostLink() override;
  bool Register(qzBaseStream& stream) const override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  bool Equals(const qzRttiInterface* other) const override;
  /// The base geometry's clone; true only for a target of this family.
  bool Clone(qzRttiInterface*& target) const override;

  /// Area-weighted vertex normals: each triangle adds its unnormalised
  /// cross product to its three corners.
  void UpdateModelNormals() override;
  /// -1: principal curvature directions; a texture unit (0 or more): the
  /// frame from its coordinates, the first triangle deciding a shared
  /// vertex; below -1, or without the three frame groups: nothing.
  void UpdateModelTangentSpace(int mode) override;
  /// The frame of the inverse texture mapping of each vertex's first
  /// triangle (texture unit 0); vertices of mirrored or degenerate mappings,
  /// and vertices no triangle uses, are left as they are. O(indices).
  void UpdateModelInvert(int mode) override;

  virtual int GetTriangleQuantity() const = 0;
  virtual bool GetTriangle(int triangle, int& i0, int& i1, int& i2) const = 0;
  virtual void qzTrianglesSave(qzBaseStream& stream) const;
  virtual int qzTrianglesGetDiskUsed(const qzBaseStream& stream) const;
  virtual bool qzTrianglesRegister(qzBaseStream& stream) const;

  /// False when GetTriangle refuses the triangle (or there are no positions).
  bool GetModelTriangle(int triangle, Wm4::Triangle3<float>& out) const;
  bool GetWorldTriangle(int triangle, Wm4::Triangle3<float>& out) const;
  /// Centre, axes in increasing order of spread, and the covariance
  /// eigenvalues as extents (not half-sizes); without surface the unit box
  /// frame with extents 1.
  Wm4::Box3<float> ComputePCA() const;
  /// Adds three normal channels when the layout has none (the buffer is
  /// replaced by a wider copy in memory, owned by the geometry: resource
  /// state 2), then UpdateModelNormals. Nothing when the vertices are not
  /// in memory and cannot be read (a buffer the loader controls).
  void GenerateNormals();
  /// False, changing nothing, without coordinates of that unit or without
  /// vertices in memory to widen; otherwise adds the missing normal, tangent
  /// and bitangent channels and computes normals and the frame of that unit.
  bool GenerateTangents(int textureUnit);

  /// The tangent of the texture mapping at P0 (not normalised); (0, 0, 0)
  /// for degenerate positions or coordinates.
  static tVector ComputeTangent(const tVector& p0, const tTexCoord& uv0, const tVector& p1, const tTexCoord& uv1,
                                const tVector& p2, const tTexCoord& uv2);

  /// Abstract: returns null.
  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

protected:
  qzTriangles();
  qzTriangles(qzVertexBuffer* vertices, qzIndexBuffer* indices);

  /// Replaces the vertex buffer by a copy whose layout is `layout`; false,
  /// changing nothing, when the vertices cannot be read.
  bool widenVertexBuffer(const qzAttributes& layout);

private:
  // The tangent-space tool shares the frame computation.
  friend class qzMeshUtils;
  void tangentsFromTexture(int unit);
  void tangentsFromCurvature();
};

} // namespace qz
