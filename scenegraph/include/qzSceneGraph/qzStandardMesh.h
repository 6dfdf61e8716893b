#pragma once

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

namespace qz {

class qzGeometry;
class qzVertexBuffer;

/// Builds parametric triangle meshes: box, cone, cylinder, disk, rectangle,
/// sphere, half sphere, torus and four platonic solids. Each builder returns
/// a new qzGeometry that the caller owns, over a zero-filled vertex buffer
/// of the generator's layout (normals are written when it has three normal
/// channels, two texture coordinates for every unit with two or more) and a
/// 32-bit index buffer; triangles wind counter-clockwise seen from outside.
/// Every vertex goes through the generator's transformation.
///
/// A small value: it keeps nothing of what it built. Any thread, one
/// generator per thread. Sample counts below the shapes' minimums are raised
/// for the cone (3 radial), the cylinder (1 axis, 3 radial) and the sphere
/// (2 z, 3 radial); the disk, rectangle, half sphere and torus take them as
/// they are and return null below theirs (disk 2 shells and 1 radial,
/// rectangle 2 by 2, half sphere 3 z and 1 radial, torus 1 by 1).
class QZSCENEGRAPH_EXPORT qzStandardMesh {
public:
  /// The transformation is copied when given, else the identity.
  qzStandardMesh(const qzAttributes& attributes, bool inside, const qzGenericTransformation<float>* transformation);

  void SetTransformation(const qzGenericTransformation<float>& transformation) { mTransformation = transformation; }
  const qzGenericTransformation<float>& GetTransformation() const { return mTransformation; }

  /// Half extents along X, Y, Z: 24 vertices, 12 triangles.
  qzGeometry* Box(float xExtent, float yExtent, float zExtent) const;
  /// Axis Z, base at -height/2: 3n + 1 vertices, 3n triangles.
  qzGeometry* Cone(int radialSamples, float radius, float height) const;
  /// Axis Z from -height/2 to +height/2, capped unless open.
  qzGeometry* Cylinder(int axisSamples, int radialSamples, float radius, float height, bool open) const;
  /// In the XY plane, facing +Z.
  qzGeometry* Disk(int shellSamples, int radialSamples, float radius) const;
  /// In the XY plane from -extent to +extent, facing +Z.
  qzGeometry* Rectangle(int xSamples, int ySamples, float xExtent, float yExtent) const;
  qzGeometry* Sphere(int zSamples, int radialSamples, float radius) const;
  /// The half with y >= 0, closed by a flat face at y = 0.
  qzGeometry* HalfSphere(int zSamples, int radialSamples, float radius) const;
  /// Around Z, in the XY plane.
  qzGeometry* Torus(int circleSamples, int radialSamples, float outerRadius, float innerRadius) const;
  /// Vertices on the unit sphere.
  qzGeometry* Tetrahedron() const;
  qzGeometry* Hexahedron() const;
  qzGeometry* Octahedron() const;
  qzGeometry* Dodecahedron() const;

private:
  void TransformData(qzVertexBuffer& buffer) const;
  void CreatePlatonicNormals(qzVertexBuffer& buffer) const;
  void CreatePlatonicUVs(qzVertexBuffer& buffer) const;
  static void ReverseTriangleOrder(int triangleCount, int* indices);
  qzGeometry* platonic(int vertexCount, const float (*positions)[3], int triangleCount, const int* indices) const;

  qzAttributes mAttributes;
  qzGenericTransformation<float> mTransformation;
  bool mInside;
};

} // namespace qz
