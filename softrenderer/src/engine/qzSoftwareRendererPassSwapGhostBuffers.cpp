/*
 * Exchanges depth, colour and tile hierarchies between the main and ghost draw buffers, together
 * with the two scene hierarchies, so that passes run afterwards work on the other layer through
 * the same context fields.
 */
#include <qzSoftwareRenderer/qzSoftwareRendererPassSwapGhostBuffers.h>

#include <qzSoftwareRenderer/srDrawBuffer.h>

#include <utility>

namespace qz {

qzSoftwareRendererPassSwapGhostBuffers::qzSoftwareRendererPassSwapGhostBuffers(const std::string& name)
    : qzSoftwareRendererPass(name) {}
qzSoftwareRendererPassSwapGhostBuffers::~qzSoftwareRendererPassSwapGhostBuffers() = default;

void qzSoftwareRendererPassSwapGhostBuffers::run() {
  sr::srDrawBuffer* main = context->drawBuffer;
  sr::srDrawBuffer* ghost = context->ghostDrawBuffer;
  // All three are needed: a null hierarchy swapped into sceneHierarchy would make the
  // rasterization pass skip its work.
  if (!main || !ghost || !context->ghostSceneHierarchy) return;
  // Both buffers always share padded size and tile size, so pointers can
  // change hands without copies.
  std::swap(main->editDepthChannel(), ghost->editDepthChannel());
  std::swap(main->editColorBuffer().editData(), ghost->editColorBuffer().editData());
  std::swap(main->editTileHierarchies(), ghost->editTileHierarchies());
  std::swap(context->sceneHierarchy, context->ghostSceneHierarchy);
}

} // namespace qz
