/*
 * Hands the vertex and index buffers of a list of generated geometries to the hardware renderer
 * for loading.
 */
#include <qz3DManipulation/qzGizmoNodeBase.h>

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzVertexBuffer.h>

namespace qz {

qzGizmoNodeBase::~qzGizmoNodeBase() = default;

// Having no hardware renderer counts as success, and null entries or absent buffers are skipped.
// The first failed load ends the loop with false, leaving the geometries after it untried.
bool qzGizmoNodeBase::PrepareGeneratedPrimitives(const std::vector<qzPointer<qzGeometry>>& geometries) {
  qzHardwareRendererInterface* renderer = qzRendererInterface::GetHardwareRenderer();
  if (!renderer) return true;
  for (const qzPointer<qzGeometry>& geometry : geometries) {
    if (!geometry) continue;
    if (geometry->getVertexBuffer() && !renderer->loadGPUData(geometry->getVertexBuffer().get(), true)) return false;
    if (geometry->getIndexBuffer() && !renderer->loadGPUData(geometry->getIndexBuffer().get(), true)) return false;
  }
  return true;
}

} // namespace qz
