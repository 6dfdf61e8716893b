#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

namespace qz {

class qzGeometry;
class qzMaterialState;
class qzNode;
class qzSpatial;

/// Fuses the triangle meshes of a subtree into one world-space geometry and
/// answers what a subtree holds. Only qzTriMesh objects contribute; the rest
/// is walked through (the spatial first, then its children depth first in
/// index order). No state: any thread, on a scene no other thread changes.
class QZSCENEGRAPH_EXPORT qzSceneMerger {
public:
  /// Vertex and index counts of the meshes, and every spatial visited; all
  /// zero for null. Counts beyond the 32-bit range stop at its maximum.
  static void GetNbVerticesAndIndices(const qzSpatial* spatial, int& vertices, int& indices, int& nodes);
  /// A new geometry (the caller owns it) of 3 position and 3 normal
  /// channels and 32-bit indices holding every mesh in world space: points
  /// by the homogeneous world matrix, normals by the inverse transpose of
  /// its linear part (not renormalised), indices offset by the vertices
  /// before them; then UpdateMS (normals recomputed when asked), UpdateGS
  /// and UpdateBS. False, with `out` untouched, for a null node or a
  /// subtree without vertices or indices (or more than 32-bit counts).
  static bool CreateFusionNode(qzGeometry*& out, qzNode* node, bool recomputeNormals);
  /// Copies emissive, ambient, diffuse, specular and shininess of the first
  /// mesh with a material into `material`. Every mesh reached is asked for
  /// its material with editMaterialState(true), which marks it changed.
  static void GetFirstMaterial(qzSpatial* spatial, qzMaterialState* material, bool& found);

private:
  struct Accumulator;
  static void AccumVertexAndIndexBuffers(const qzSpatial* spatial, Accumulator& into);
};

} // namespace qz
