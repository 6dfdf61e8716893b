/*
 * Swaps triangle meshes for level-of-detail nodes: each mesh found under a root gives up its place
 * to a new qzLODNode, which the caller's functor then fills from the mesh. The mesh's controllers
 * move over to the new node last.
 */
#include <qzSceneGraph/qzLODBuilder.h>

#include <qzSceneGraph/qzController.h>
#include <qzSceneGraph/qzLODNode.h>
#include <qzSceneGraph/qzSubtreeWalk.h>
#include <qzSceneGraph/qzTriMesh.h>

#include <vector>

namespace qz {

namespace {

void collectMeshes(qzSpatial* root, std::vector<qzPointer<qzTriMesh>>& meshes) {
  for (qzSubtreeWalk walk(root); qzSpatial* spatial = walk.next();)
    if (spatial->IsDerived(qzTriMesh::TYPE)) meshes.emplace_back(static_cast<qzTriMesh*>(spatial));
}

} // namespace

qzLODBuilder::SimplifyFunctor::~SimplifyFunctor() = default;
qzLODBuilder::~qzLODBuilder() = default;

void qzLODBuilder::BuildLOD(qzNode* root, const SimplifyFunctor& simplify) {
  // Collected first: building changes the tree that is walked.
  std::vector<qzPointer<qzTriMesh>> meshes;
  collectMeshes(root, meshes);
  for (const auto& mesh : meshes) BuildLOD(mesh, simplify);
}

void qzLODBuilder::BuildLOD(qzTriMesh* mesh, const SimplifyFunctor& simplify) {
  if (!mesh) return;
  qzSpatial* parent = mesh->editParent();
  // A mesh directly under a level-of-detail node counts as built already and is skipped.
  if (!parent || !parent->IsDerived(qzNode::TYPE) || parent->IsDerived(qzLODNode::TYPE)) return;
  const qzPointer<qzTriMesh> keep = mesh;  // alive once its parent lets it go
  const qzPointer<qzLODNode> lod = new qzLODNode();
  // Done before simplify because it clears the mesh's parent: the functor may then attach the mesh
  // itself as one of the levels.
  if (!static_cast<qzNode*>(parent)->replaceChild(mesh, lod)) return;
  simplify(*lod, *mesh);
  while (mesh->GetControllerQuantity() > 0) {
    const qzPointer<qzController> controller = mesh->GetController(0);
    // A failed detach must end the loop, or it would take index 0 forever.
    if (!controller || !mesh->DetachController(controller)) break;
    lod->AttachController(controller);
  }
}

} // namespace qz
