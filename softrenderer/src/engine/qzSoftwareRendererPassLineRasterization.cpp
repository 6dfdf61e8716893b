/*
 * Turns the line objects of a scene graph into line sets and hands them to the line rasterizer. A
 * search walks the graph and records each accepted object with the index of the builder that took
 * it; the list is kept in foundLines and reused until the scene's search flags are set or the root
 * changes. The line sets are then rebuilt from that list on each run, so the search has to come
 * first.
 */
#include <qzSoftwareRenderer/qzSoftwareRendererPassLineRasterization.h>

#include <qzSoftwareRenderer/qzGenericLineBatchBuilderInterface.h>
#include <qzSoftwareRenderer/qzLineBatchBuilder.h>

#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzSubtreeWalk.h>

namespace qz {

qzSoftwareRendererPassLineRasterization::qzSoftwareRendererPassLineRasterization(const std::string& name)
    : qzSoftwareRendererPass(name) {
  batchBuilders.push_back(new qzLineBatchBuilder());
}

qzSoftwareRendererPassLineRasterization::~qzSoftwareRendererPassLineRasterization() {
  // The pass owns its builders, added ones included, so each must come from new and be added once.
  for (qzGenericLineBatchBuilderInterface* builder : batchBuilders) delete builder;
}

void qzSoftwareRendererPassLineRasterization::addBatchBuilder(qzGenericLineBatchBuilderInterface* builder) {
  if (builder) batchBuilders.push_back(builder);
}

void qzSoftwareRendererPassLineRasterization::setCamera(const qzCamera* camera) {
  for (qzGenericLineBatchBuilderInterface* builder : batchBuilders)
    if (auto* standard = dynamic_cast<qzLineBatchBuilder*>(builder)) standard->setCurrentCamera(camera);
}

void qzSoftwareRendererPassLineRasterization::findLinesInScene(qzSpatial* root) {
  foundLines.clear();
  // The id is remembered, not the pointer, so that run() can tell a new root from the old one; an
  // empty value differs from every id and so leads to a search.
  searchedRoot = root ? std::optional<std::uint64_t>(root->GetID()) : std::nullopt;
  findLinesInSceneIter(root);
}

void qzSoftwareRendererPassLineRasterization::findLinesInSceneIter(qzSpatial* root) {
  const auto keep = [](const qzSpatial* spatial, auto&) { return spatial->getCullingMode() != qzSpatial::CULL_ALWAYS; };
  // Builders are tried from last to first, so one added later takes precedence over the default at
  // index 0: with three builders i runs 2, 1, 0.
  for (qzSpatial* spatial : listChildrenFirst(root, keep))
    for (std::size_t i = batchBuilders.size(); i-- > 0;)
      if (batchBuilders[i] && batchBuilders[i]->checkSpatial(spatial)) {
        foundLines.push_back({spatial, i});
        break;
      }
}

void qzSoftwareRendererPassLineRasterization::buildLineBatches() {
  lineSets.clear();
  lineSets.reserve(foundLines.size());
  for (const tFoundLine& found : foundLines) {
    qzSpatial* spatial = found.spatial.get();
    // Culling and ignore state are read again here, since they can change after the search.
    if (spatial->getCullingMode() == qzSpatial::CULL_ALWAYS || spatial->isIgnored()) continue;
    // A builder removed through editCurrentBatchBuilders no longer draws;
    // builders inserted or replaced there shift the recorded indices, and a
    // builder handed an object it does not take would misread its type.
    if (found.builderIndex >= batchBuilders.size()) continue;
    qzGenericLineBatchBuilderInterface* builder = batchBuilders[found.builderIndex];
    if (!builder || !builder->checkSpatial(spatial)) continue;
    lineSets.push_back(builder->buildLineSetFromSpatial(spatial));
  }
}

void qzSoftwareRendererPassLineRasterization::run() {
  if (!context->drawBuffer || !context->camera || !context->scene) return;
  setCamera(context->camera);
  qzSpatial* root = rootLineNode ? rootLineNode : context->scene;
  if ((context->scene->getDirtinessFlags() & sSearchBits) != 0 || searchedRoot != root->GetID())
    findLinesInScene(root);
  buildLineBatches();
  lineRasterizer.setCurrentLines(lineSets);
  lineRasterizer.setNoThreads(context->noThreads);
  lineRasterizer.setCamera(context->camera);
  lineRasterizer.setSubPixelOffset(context->subPixelOffset);
  lineRasterizer.setFrameIndex(context->frameIndex);
  lineRasterizer.setDrawBuffer(context->drawBuffer);
  lineRasterizer.renderLines();
}

} // namespace qz
