#pragma once

#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <Wm4/Box3.h>
#include <Wm4/Vector3.h>

namespace qz {

class qzBaseGeometry;
class qzGeometry;
class qzSpatial;
class qzVertexBuffer;

/// Boxes of meshes and meshes of boxes: the axis-aligned box of a geometry
/// or a hierarchy, the Gaussian-fit oriented box of points, box arithmetic,
/// and two stand-in geometries made from a box (a closed box, a flat
/// billboard). "Axis-aligned" boxes carry the world axes and are read as
/// Center -+ Extent along X, Y, Z whatever their axes.
///
/// No state: every function may run on any thread at the same time as any
/// other, on different scenes. Vertex data are made resident for the read
/// (qzDataLoader), so buffers of the background loader that are not in
/// memory contribute nothing. Empty input prints a line on the standard
/// output and returns a default box (the point at the origin).
class QZSCENEGRAPH_EXPORT qzMeshSimplifierBox {
public:
  /// The box of the geometry's positions, in world space when world is set.
  static Wm4::Box3<float> GetAABB(const qzBaseGeometry* geometry, bool world);
  /// The box of every geometry in the hierarchy (ignored and culled ones
  /// too); the default box when there is none.
  static Wm4::Box3<float> GetAABBFromSceneGraph(const qzSpatial* root, bool world);
  static Wm4::Box3<float> GrowAABB(int count, const Wm4::Vector3<float>* points);
  /// False for no buffer or no vertex; centre and half sizes otherwise.
  static bool GrowAABB(const qzVertexBuffer* buffer, Wm4::Vector3<float>& centre, Wm4::Vector3<float>& extent);
  /// Points `stride` bytes apart (12 when below that).
  static Wm4::Box3<float> GrowGaussFitBB(int count, const Wm4::Vector3<float>* points, int stride);
  /// Points on a face are inside.
  static bool InAABB(const Wm4::Vector3<float>& point, const Wm4::Box3<float>& box);
  /// Holds both; the axes of the first.
  static Wm4::Box3<float> MergeAABB(const Wm4::Box3<float>& a, const Wm4::Box3<float>& b);
  /// The box of the eight transformed corners, at any magnitude.
  static Wm4::Box3<float> XFormAABB(const Wm4::Box3<float>& box, const qzGenericTransformation<float>& transformation);
  /// Eight shared corners in the box's frame, twelve outward triangles,
  /// smooth normals. The caller owns the result.
  static qzGeometry* CreateBoxGeode(const Wm4::Box3<float>& box);
  /// Two triangles through the centre in the plane of the two largest
  /// extents (see the source for ties). The caller owns the result.
  static qzGeometry* CreateBillboardGeode(const Wm4::Box3<float>& box);
};

} // namespace qz
