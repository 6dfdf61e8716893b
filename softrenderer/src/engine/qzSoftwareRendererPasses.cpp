/*
 * Implements the passes that make up a rendered frame, which exchange their data through one
 * shared context. Scene update fills the flat scene and the clip plane arrays; buffer set-up sizes
 * and clears the targets and picks the sub-pixel offset. Rasterization, lighting, contouring and
 * lines then work on the draw buffer, and the ghost passes swap and blend a second one. Reordering
 * writes the result to the current frame, and accumulation averages it and advances frameIndex.
 * Order matters, because a pass uses the state that earlier ones left in the context.
 */
#include <qzSoftwareRenderer/qzSoftwareRendererPasses.h>

#include <qzSoftwareRenderer/qzSoftwareRendererEngine.h>
#include <qzSoftwareRenderer/srBufferMortonToRowMajor.h>
#include <qzSoftwareRenderer/srColorBuffer.h>
#include <qzSoftwareRenderer/srDepthDrivenBlending.h>
#include <qzSoftwareRenderer/srDrawBuffer.h>
#include <qzSoftwareRenderer/srFramesAccumulation.h>
#include <qzSoftwareRenderer/qzLineBatchBuilder.h>
#include <qzSoftwareRenderer/srGeometryContouring.h>
#include <qzSoftwareRenderer/srLightingComputation.h>
#include <qzSoftwareRenderer/srRasterizer.h>
#include <qzSoftwareRenderer/srSceneHierarchy.h>
#include <qzSoftwareRenderer/srSceneHierarchyUpdaterInterface.h>

#include <qzSceneGraph/qzCutPlane.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzLightNode.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>
#include <utility>

namespace qz {

// ------------------------------------------------------------------ cut planes

qzSoftwareCutPlaneSceneUpdate::qzSoftwareCutPlaneSceneUpdate() = default;
qzSoftwareCutPlaneSceneUpdate::~qzSoftwareCutPlaneSceneUpdate() = default;

// Republishes the cut planes of the graph through the context when they are flagged as changed.
// The context receives pointers into this object's vectors, so they stay valid until the next
// refresh and no longer than this object lives.
void qzSoftwareCutPlaneSceneUpdate::updateCutPlanes(qzSoftwareRenderingContext* context, qzSpatial* root) {
  if (!context->cutPlanesChanged) return;
  refreshCutPlanes(root);
  context->noPlanes = std::uint32_t(clipPlanes.size());
  context->noGroups = std::uint32_t(groupSizes.size());
  if (!clipPlanes.empty()) {
    context->clipPlanes = clipPlanes.data();
    context->planeMasks = planeMasks.data();
  } else {
    // planeMasks is not read without planes; it keeps its former value.
    context->clipPlanes = nullptr;
  }
  context->groupSizes = groupSizes.empty() ? nullptr : groupSizes.data();
  context->cutPlanesChanged = false;
}

// Flattens the enabled planes into parallel arrays, ordered by group. Group sizes sum to the
// number of planes, so a reader can walk the planes group by group without stored offsets.
void qzSoftwareCutPlaneSceneUpdate::refreshCutPlanes(const qzSpatial* root) {
  entries.clear();
  updateCutPlanesIter(root);
  // The grouping below compares neighbours, so planes of one group must be adjacent. The sort is
  // not stable: the order inside a group is unspecified.
  std::sort(entries.begin(), entries.end(),
            [](const tCutPlaneEntry& a, const tCutPlaneEntry& b) { return a.groupId < b.groupId; });
  clipPlanes.resize(entries.size());
  planeMasks.resize(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    clipPlanes[i] = entries[i].equation;
    planeMasks[i] = entries[i].planeId;
  }
  groupSizes.clear();
  for (std::size_t i = 0; i < entries.size();) {
    std::size_t end = i + 1;
    // Group 0 means ungrouped: each such plane forms a group of its own. Sorted ids 0, 0, 2, 2, 2
    // give sizes 1, 1, 3, hence 5 planes in 3 groups.
    if (entries[i].groupId != 0)
      while (end < entries.size() && entries[end].groupId == entries[i].groupId) ++end;
    groupSizes.push_back(std::uint32_t(end - i));
    i = end;
  }
}

// Collects enabled planes depth first, children before their parent. The two type tests are
// independent, so a plane that is also a node still has its children visited.
void qzSoftwareCutPlaneSceneUpdate::updateCutPlanesIter(const qzSpatial* spatial) {
  if (!spatial) return;
  if (spatial->IsDerived(qzNode::TYPE)) {
    const auto* node = static_cast<const qzNode*>(spatial);
    for (int i = 0; i < node->getNbChildren(); ++i) {
      const qzSpatial* child = node->getChild(i);
      if (child && child->getCullingMode() != qzSpatial::CULL_ALWAYS) updateCutPlanesIter(child);
    }
  }
  if (spatial->IsDerived(qzCutPlane::TYPE)) {
    const auto* plane = static_cast<const qzCutPlane*>(spatial);
    if (plane->isCutPlaneEnabled())
      entries.push_back({plane->getCutPlaneGroupId(), plane->getPlaneEquation(), plane->getCutPlaneId()});
  }
}

// ------------------------------------------------------------------ scene update

namespace {

void clearFlatScene(sr::srSceneHierarchy* hierarchy) {
  if (!hierarchy) return;
  hierarchy->editInstances().clear();
  hierarchy->editSrcModels().clear();
  hierarchy->editMaterials().clear();
  hierarchy->setSceneBVH(nullptr);
}

} // namespace

qzSoftwareRendererPassSceneUpdate::qzSoftwareRendererPassSceneUpdate(const std::string& name)
    : qzSoftwareRendererPass(name) {}
qzSoftwareRendererPassSceneUpdate::~qzSoftwareRendererPassSceneUpdate() = default;

std::uint32_t qzSoftwareRendererPassSceneUpdate::getResourceValidationMask() const {
  return qzIndexBuffer::msIndexBufferID | qzVertexBuffer::GetResourceType();
}

void qzSoftwareRendererPassSceneUpdate::run() {
  if (!context->sceneHierarchy) return;
  sr::srSceneHierarchyUpdaterInterface* updater = context->updater;
  bool update = context->sceneChanged;
  const std::uint64_t serial = updater ? updater->getSerial() : 0;
  if (serial != lastUpdaterSerial) {
    // A flat scene filled by another updater (or by none) may name
    // instances and arrays that the present one does not keep: start from
    // nothing, as on a scene change.
    clearFlatScene(context->sceneHierarchy);
    clearFlatScene(context->ghostSceneHierarchy);
    lastUpdaterSerial = serial;
    update = true;
  }
  if (!updater) {
    clearFlatScene(context->sceneHierarchy);
    clearFlatScene(context->ghostSceneHierarchy);
    context->sceneChanged = false;
  } else if (update || updater->shouldUpdate()) {
    // A false result sends frameIndex back to 0, so averaging starts afresh with the pixel centre
    // as offset.
    if (!updater->updateSceneHierarchy(*context->sceneHierarchy, context->ghostSceneHierarchy, &visibleSet))
      context->frameIndex = 0;
    context->sceneChanged = false;
  }
  updateCutPlanes(context, context->scene);
}

// ------------------------------------------------------------------ buffer set-up

qzSoftwareRendererPassInitDrawBuffers::qzSoftwareRendererPassInitDrawBuffers(const std::string& name)
    : qzSoftwareRendererPass(name) {}
qzSoftwareRendererPassInitDrawBuffers::~qzSoftwareRendererPassInitDrawBuffers() = default;

namespace {

// Copies the bit pattern instead of casting pointers, which would break the aliasing rules. For
// example, 0x3E9EA32D gives about 0.309839.
float bitsToFloat(std::uint32_t bits) {
  float value;
  static_assert(sizeof value == sizeof bits);
  __builtin_memcpy(&value, &bits, sizeof value);
  return value;
}

bool isPowerOfTwo(std::uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

} // namespace

// Gives the sample position inside the pixel for frame n of m, with both coordinates in [0, 1).
// The result depends on the arguments alone, so a restarted accumulation repeats the same
// sequence.
Wm4::Vector2<float> qzSoftwareRendererPassInitDrawBuffers::computeSubPixelOffset(std::uint32_t n,
                                                                                 std::uint32_t m) {
  // Frame 0 and frames past the end sample the centre. Beyond this line m is at least 2, so m - 1
  // below is not 0 and the bit-count builtins, undefined for 0, can be used.
  if (n >= m || n == 0) return {0.5f, 0.5f};
  std::uint32_t k = n - 1;
  if (m == 25) {
    // A rotated and scaled lattice: a rotation by atan(1/2) times sqrt(3)/5.
    static const float table[20][2] = {{1, 0},     {-1, 0},       {0, 1},     {0, -1},      {1, -0.5f},
                                       {-1, 0.5f}, {0.5f, 1},     {-0.5f, -1}, {0.5f, 0.5f}, {-0.5f, -0.5f},
                                       {1.5f, 0.5f}, {-1.5f, -0.5f}, {-0.5f, 1.5f}, {0.5f, -1.5f}, {1, 0.5f},
                                       {-1, -0.5f}, {0.5f, -1},   {-0.5f, 1},  {0.5f, -0.5f}, {-0.5f, 0.5f}};
    // a is the cosine and c the sine of the angle times the scale, about 0.309839 and 0.154919; b
    // is -c. Frame 1 takes row 0, (1, 0), and lands at about (0.8098, 0.6549).
    const float a = bitsToFloat(0x3E9EA32Du), b = bitsToFloat(0xBE1EA32Du), c = bitsToFloat(0x3E1EA32Du);
    const float tx = table[k % 20][0], ty = table[k % 20][1];
    float xy[2] = {tx * a + ty * b + 0.5f, tx * c + ty * a + 0.5f};
    for (float& v : xy) {
      if (v < 0.0f) v += 1.0f;
      if (v >= 1.0f) v -= 1.0f;
    }
    return {xy[0], xy[1]};
  }
  // A two-dimensional base-4 radical inverse over an s x s grid.
  // 64 bits: above 2^31 frames the rounded-up power of two needs a 33rd bit.
  std::uint64_t p = m - 1;
  // Rounds up to the next power of two: 9 has 60 leading zeros in 64 bits, so p becomes 1 << 4 =
  // 16.
  if (!isPowerOfTwo(p)) p = std::uint64_t(1) << (64 - __builtin_clzll(p));
  const bool powerOfFour = (__builtin_ctzll(p) & 1) == 0;
  // A square grid with a power-of-two side needs a power of four, so a p with an odd exponent is
  // doubled: m = 9 gives p = 8, q = 16 and s = 4, while m = 17 gives p = 16 and the same grid.
  const std::uint64_t q = powerOfFour ? p : 2 * p;
  const std::uint64_t s = std::uint64_t(1) << (__builtin_ctzll(q) / 2);
  static const float dx[4] = {0, 1, 1, 0}, dy[4] = {0, 1, 0, 1};
  // Starts in the middle of the first grid cell, 0.125 for s = 4; the digits of k then add
  // multiples of the cell size.
  float x = 0.5f / float(s), y = 0.5f / float(s), w = 0.5f;
  // The lowest base-4 digit picks the quadrant and later digits pick ever smaller ones, so
  // consecutive frames fall far apart. Since k is below q, no more digits are used than the grid
  // has levels, and no cell is hit twice.
  while (k != 0) {
    const std::uint32_t d = k % 4;
    k /= 4;
    x += w * dx[d];
    y += w * dy[d];
    w /= 2.0f;
  }
  // Shifts by half a pixel with wrap-around; x and y are below 1 here, so one subtraction is
  // enough. With m = 17, frame 1 (k = 0) goes from 0.125 to 0.625, and frame 2 (k = 1) from 0.625
  // through 1.125 to 0.125.
  x += 0.5f;
  y += 0.5f;
  if (x >= 1.0f) x -= 1.0f;
  if (y >= 1.0f) y -= 1.0f;
  return {x, y};
}

// Prepares the targets for a frame. The draw buffer takes the viewport's size, while the current
// and accumulated frames take the size of the whole context; negative sizes count as 0.
void qzSoftwareRendererPassInitDrawBuffers::run() {
  qzEngineInterface* engine = context->getEngine();
  int viewWidth = 0, viewHeight = 0, width = 0, height = 0;
  engine->getViewport(viewWidth, viewHeight);
  engine->getContextSize(width, height);
  const auto wv = std::uint32_t(std::max(viewWidth, 0)), hv = std::uint32_t(std::max(viewHeight, 0));
  const auto wc = std::uint32_t(std::max(width, 0)), hc = std::uint32_t(std::max(height, 0));
  context->drawBuffer->setScreenSize(wv, hv);
  context->currentFrame->resize(wc, hc);
  if (context->useAccumulation) {
    sr::srColorBuffer* accumulated = context->accumulatedFrame;
    // An average of another size cannot be continued, so accumulation restarts. The index is reset
    // before the offset is computed from it, which gives this frame the pixel centre.
    if (accumulated->getBufferWidth() != wc || accumulated->getBufferHeight() != hc) {
      context->frameIndex = 0;
      accumulated->resize(wc, hc);
    }
    context->subPixelOffset = computeSubPixelOffset(context->frameIndex, context->noFramesToAccumulate);
  }
  context->drawBuffer->clearBuffers(sr::srScreenBuffer::DEPTH | sr::srScreenBuffer::IDENTIFIER);
  const Wm4::ColorRGBA& bg = context->backgroundColor;
  // The background is stored premultiplied by its alpha: (1, 0.5, 0) with alpha 0.5 becomes (0.5,
  // 0.25, 0, 0.5).
  context->drawBuffer->editColorBuffer().clear(
      Wm4::ColorRGBA(bg.R() * bg.A(), bg.G() * bg.A(), bg.B() * bg.A(), bg.A()));
  context->drawBuffer->clearTileHierarchies();
  if (sr::srDrawBuffer* ghost = context->ghostDrawBuffer) {
    // The ghost pass swaps its tiles with the main buffer's: both must have
    // the same tiles, whatever changed the main buffer's size.
    if (ghost->getTilePixelSize() != context->drawBuffer->getTilePixelSize())
      ghost->setTilePixelSize(context->drawBuffer->getTilePixelSize());
    ghost->setScreenSize(wv, hv);
    ghost->clearBuffers(sr::srScreenBuffer::DEPTH);
    ghost->editColorBuffer().clear(bg);
    ghost->clearTileHierarchies();
  }
}

// ------------------------------------------------------------------ rasterisation

qzSoftwareRendererPassRasterization::qzSoftwareRendererPassRasterization(const std::string& name)
    : qzSoftwareRendererPass(name), rasterizer(std::make_unique<sr::srRasterizer>()) {}
qzSoftwareRendererPassRasterization::~qzSoftwareRendererPassRasterization() = default;

// Needs the offset from buffer set-up and the plane arrays from the scene update. After a ghost
// swap the same fields name the other hierarchy, so the pass draws whichever layer is current.
void qzSoftwareRendererPassRasterization::run() {
  if (!context->sceneHierarchy || !context->drawBuffer || !context->camera) return;
  rasterizer->setBackFaceCullingState(context->getEngine()->getBackFaceCulling());
  rasterizer->setNoThreads(context->noThreads);
  rasterizer->setCamera(context->camera);
  rasterizer->setSubPixelOffset(context->subPixelOffset);
  rasterizer->setDrawBuffer(context->drawBuffer);
  rasterizer->setSceneHierarchy(context->sceneHierarchy);
  rasterizer->setClipPlanes(context->clipPlanes, context->planeMasks, context->groupSizes, context->noPlanes,
                            context->noGroups);
  rasterizer->renderScene();
}

// ------------------------------------------------------------------ lighting

qzSoftwareRendererPassComputeLighting::qzSoftwareRendererPassComputeLighting(const std::string& name)
    : qzSoftwareRendererPass(name), lighting(std::make_unique<sr::srLightingComputation>()) {}
qzSoftwareRendererPassComputeLighting::~qzSoftwareRendererPassComputeLighting() = default;

// Appends the lights of a subtree, children before their parent. Culling is tested on the object
// passed in, so a culled root yields no lights at all.
void qzSoftwareRendererPassComputeLighting::setLights(const qzSpatial* spatial) {
  if (!spatial || spatial->getCullingMode() == qzSpatial::CULL_ALWAYS) return;
  if (spatial->IsDerived(qzNode::TYPE)) {
    const auto* node = static_cast<const qzNode*>(spatial);
    for (int i = 0; i < node->getNbChildren(); ++i) {
      const qzSpatial* child = node->getChild(i);
      if (!child) break;
      setLights(child);
    }
  }
  if (spatial->IsDerived(qzLightNode::TYPE)) lights.push_back(static_cast<const qzLightNode*>(spatial)->GetLight());
}

// The graph is walked for lights only when lightsChanged is set; on other frames the lighting
// object works with what its last setLights call gave it. Code that adds, removes or hides a light
// must therefore raise the flag.
void qzSoftwareRendererPassComputeLighting::run() {
  lighting->setNoThreads(context->noThreads);
  lighting->setDrawBuffer(context->drawBuffer);
  lighting->setCamera(context->camera);
  lighting->setSubPixelOffset(context->subPixelOffset);
  if (context->lightsChanged) {
    lights.clear();
    setLights(rootLightNode ? rootLightNode : context->scene);
    lighting->setLights(lights);
    context->lightsChanged = false;
  }
  lighting->computeLighting();
}

// ------------------------------------------------------------------ contouring

qzSoftwareRendererPassGeometryContouring::qzSoftwareRendererPassGeometryContouring(const std::string& name)
    : qzSoftwareRendererPass(name), contouring(std::make_unique<sr::srGeometryContouring>()) {}
qzSoftwareRendererPassGeometryContouring::~qzSoftwareRendererPassGeometryContouring() = default;

// Mode off returns before the contouring object is touched. An unlisted mode keeps the setting of
// the last run and still computes contours.
void qzSoftwareRendererPassGeometryContouring::run() {
  switch (contourMode) {
  case CONTOURS_FAST: contouring->setContouringMode(sr::srGeometryContouring::IDENTIFIERS_ONLY); break;
  case CONTOURS_FULL: contouring->setContouringMode(sr::srGeometryContouring::FULL); break;
  case CONTOURS_OFF: return;
  default: break;
  }
  contouring->setCamera(context->camera);
  contouring->setDrawBuffer(context->drawBuffer);
  contouring->setNoThreads(context->noThreads);
  contouring->setSubPixelOffset(context->subPixelOffset);
  contouring->setCreaseAngleThresholdInDegrees(creaseAngleDegrees);
  contouring->computeContouring();
}

// ------------------------------------------------------------------ lines

qzSoftwareRendererPassLineRasterization::qzSoftwareRendererPassLineRasterization(const std::string& name)
    : qzSoftwareRendererPass(name) {
  batchBuilders.push_back(new qzLineBatchBuilder());
}

qzSoftwareRendererPassLineRasterization::~qzSoftwareRendererPassLineRasterization() {
  for (qzGenericLineBatchBuilderInterface* builder : batchBuilders) delete builder;
}

void qzSoftwareRendererPassLineRasterization::addBatchBuilder(qzGenericLineBatchBuilderInterface* builder) {
  if (builder) batchBuilders.push_back(builder);
}

// Only builders derived from qzLineBatchBuilder take the camera; dynamic_cast yields null for
// others, and for a null entry, and these are passed over.
void qzSoftwareRendererPassLineRasterization::setCamera(const qzCamera* camera) {
  for (qzGenericLineBatchBuilderInterface* builder : batchBuilders)
    if (auto* standard = dynamic_cast<qzLineBatchBuilder*>(builder)) standard->setCurrentCamera(camera);
}

void qzSoftwareRendererPassLineRasterization::findLinesInScene(qzSpatial* root) {
  foundLines.clear();
  findLinesInSceneIter(root);
}

// Records lines depth first, children before their parent, which also fixes the order in which
// line sets are built. A culled node drops its whole subtree.
void qzSoftwareRendererPassLineRasterization::findLinesInSceneIter(qzSpatial* spatial) {
  if (!spatial || spatial->getCullingMode() == qzSpatial::CULL_ALWAYS) return;
  if (spatial->IsDerived(qzNode::TYPE)) {
    auto* node = static_cast<qzNode*>(spatial);
    for (int i = 0; i < node->getNbChildren(); ++i)
      if (qzSpatial* child = node->getChild(i)) findLinesInSceneIter(child);
  }
  for (std::size_t i = batchBuilders.size(); i-- > 0;)
    if (batchBuilders[i] && batchBuilders[i]->checkSpatial(spatial)) {
      foundLines.push_back({spatial, i});
      return;
    }
}

// Runs every frame, unlike the search, so that objects hidden or ignored since then vanish without
// a new walk of the graph. Their entries are skipped, not erased, and count again once the objects
// are shown.
void qzSoftwareRendererPassLineRasterization::buildLineBatches() {
  lineSets.clear();
  lineSets.reserve(foundLines.size());
  for (const tFoundLine& found : foundLines) {
    qzSpatial* spatial = found.spatial.get();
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
  if (context->scene->getDirtinessFlags() & sSearchBits)
    findLinesInScene(rootLineNode ? rootLineNode : context->scene);
  buildLineBatches();
  lineRasterizer.setCurrentLines(lineSets);
  lineRasterizer.setNoThreads(context->noThreads);
  lineRasterizer.setCamera(context->camera);
  lineRasterizer.setSubPixelOffset(context->subPixelOffset);
  lineRasterizer.setFrameIndex(context->frameIndex);
  lineRasterizer.setDrawBuffer(context->drawBuffer);
  lineRasterizer.renderLines();
}

// ------------------------------------------------------------------ ghost layer

qzSoftwareRendererPassSwapGhostBuffers::qzSoftwareRendererPassSwapGhostBuffers(const std::string& name)
    : qzSoftwareRendererPass(name) {}
qzSoftwareRendererPassSwapGhostBuffers::~qzSoftwareRendererPassSwapGhostBuffers() = default;

// A second run undoes the first, since each step is a plain exchange. Identifiers are not among
// the exchanged channels.
void qzSoftwareRendererPassSwapGhostBuffers::run() {
  sr::srDrawBuffer* main = context->drawBuffer;
  sr::srDrawBuffer* ghost = context->ghostDrawBuffer;
  if (!main || !ghost || !context->ghostSceneHierarchy) return;
  // Both buffers always share padded size and tile size, so pointers can
  // change hands without copies.
  std::swap(main->editDepthChannel(), ghost->editDepthChannel());
  std::swap(main->editColorBuffer().editData(), ghost->editColorBuffer().editData());
  std::swap(main->editTileHierarchies(), ghost->editTileHierarchies());
  std::swap(context->sceneHierarchy, context->ghostSceneHierarchy);
}

qzSoftwareRendererPassBlendWithGhost::qzSoftwareRendererPassBlendWithGhost(const std::string& name)
    : qzSoftwareRendererPass(name), blending(std::make_unique<sr::srDepthDrivenBlending>()) {}
qzSoftwareRendererPassBlendWithGhost::~qzSoftwareRendererPassBlendWithGhost() = default;

void qzSoftwareRendererPassBlendWithGhost::run() {
  if (!context->drawBuffer || !context->ghostDrawBuffer) return;
  blending->setBuffers(context->ghostDrawBuffer, context->drawBuffer);
  blending->setNoThreads(context->noThreads);
  blending->blendBuffers();
}

// ------------------------------------------------------------------ frame

qzSoftwareRendererPassReorderBuffer::qzSoftwareRendererPassReorderBuffer(const std::string& name)
    : qzSoftwareRendererPass(name), reorder(std::make_unique<sr::srBufferMortonToRowMajor>()) {}
qzSoftwareRendererPassReorderBuffer::~qzSoftwareRendererPassReorderBuffer() = default;

// The draw buffer covers the viewport and the current frame the whole context, so the viewport's
// origin says where the pixels go. The size that getViewport also returns is not needed here.
void qzSoftwareRendererPassReorderBuffer::run() {
  Wm4::Vector2<int> origin, size;
  context->getEngine()->getViewport(origin, size);
  reorder->setNoThreads(context->noThreads);
  reorder->setBuffers(context->drawBuffer, context->currentFrame, std::uint32_t(std::max(origin.X(), 0)),
                      std::uint32_t(std::max(origin.Y(), 0)));
  reorder->convertBufferOrdering();
}

qzSoftwareRendererPassAccumulateFrames::qzSoftwareRendererPassAccumulateFrames(const std::string& name)
    : qzSoftwareRendererPass(name), accumulation(std::make_unique<sr::srFramesAccumulation>()) {}
qzSoftwareRendererPassAccumulateFrames::~qzSoftwareRendererPassAccumulateFrames() = default;

// Adds the current frame to the running average until noFramesToAccumulate is reached. With a
// limit of 4, frames 0 to 3 are added, frameIndex stops at 4 and later runs return at once.
void qzSoftwareRendererPassAccumulateFrames::run() {
  if (context->frameIndex >= context->noFramesToAccumulate) return;
  const sr::srColorBuffer* current = context->currentFrame;
  sr::srColorBuffer* accumulated = context->accumulatedFrame;
  // Without accumulation the hidden frame is not resized with the view; the
  // averaging reads the current frame's size and would write past it.
  if (current->getBufferWidth() == accumulated->getBufferWidth() &&
      current->getBufferHeight() == accumulated->getBufferHeight()) {
    accumulation->setNoThreads(context->noThreads);
    accumulation->setBuffers(current, accumulated);
    accumulation->addCurrentFrame(context->frameIndex);
  }
  // Advanced even when the sizes differ. It has to happen after the passes that read the index for
  // this frame, such as buffer set-up and lines.
  ++context->frameIndex;
}

} // namespace qz
