/*
 * Computes one box per mesh up front from its vertex positions, so that box i belongs to
 * meshes[i].
 */
#include <qzCommonAddOns/qzBVHMeshContainer.h>

#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include "qzBVHDetail.h"

qzBVHMeshContainer::qzBVHMeshContainer(const std::vector<qz::qzTriMesh*>& meshes) {
  boxes.reserve(meshes.size());
  for (const qz::qzTriMesh* mesh : meshes) {
    qzBBox box;
    const qz::qzVertexBuffer* buffer = mesh ? mesh->getVertexBuffer().get() : nullptr;
    if (qzBVHDetail::hasPositions(buffer))
      for (int i = 0; i < buffer->GetVertexQuantity(); ++i) box.selfExpand(buffer->Position3(i));
    // Pushed even for a null mesh, which keeps later indices aligned.
    boxes.push_back(box);
  }
}
