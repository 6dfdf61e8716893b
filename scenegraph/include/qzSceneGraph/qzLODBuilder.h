#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

namespace qz {

class qzLODNode;
class qzNode;
class qzTriMesh;

/// Turns triangle meshes into level-of-detail nodes with a caller's
/// simplification step. Only its static operations are used. Runs on the
/// thread that owns the scene.
class QZSCENEGRAPH_EXPORT qzLODBuilder {
public:
  /// Fills the new node's levels for the mesh it replaces (typically the mesh
  /// itself as level 0 and simplified copies after it).
  class QZSCENEGRAPH_EXPORT SimplifyFunctor {
  public:
    virtual ~SimplifyFunctor();
    virtual void operator()(qzLODNode& node, qzTriMesh& mesh) const = 0;
  };

  qzLODBuilder(const qzLODBuilder&) = default;
  qzLODBuilder& operator=(const qzLODBuilder&) = default;
  virtual ~qzLODBuilder();

  /// Every triangle mesh under the root (pre-order, ignored and culled ones
  /// included), one after the other.
  static void BuildLOD(qzNode* root, const SimplifyFunctor& simplify);
  /// A new LOD node takes the mesh's place in its parent, the functor fills
  /// it, and the mesh's controllers move to it in order. Nothing when the
  /// parent is not a plain node (none, or a LOD node already).
  static void BuildLOD(qzTriMesh* mesh, const SimplifyFunctor& simplify);

private:
  qzLODBuilder() = default;
};

} // namespace qz
