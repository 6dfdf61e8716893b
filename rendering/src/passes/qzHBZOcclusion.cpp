// Hierarchical depth-buffer occlusion: the depth of the frame reduced to an
// 8-level maximum-depth pyramid, then one point per item tests the item's
// screen box against the pyramid level whose texels are about its size
// (four samples cover the box, so a box is hidden only when its nearest
// depth lies behind the farthest depth under it). Results travel back
// through a pixel buffer one frame later, so the CPU never waits.
#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzHBZOcclusion.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzPixelBufferObject.h>
#include <qzRendering/qzShader.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCuller.h>
#include <qzSceneGraph/qzCutPlane.h>
#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzLightNode.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qz {

namespace {

// The dirtiness bit on the root that makes collectCutPlanes walk a scene it has already walked.
constexpr std::uint32_t kCutPlanesChanged = 0x4000u;

// Shared by the pyramid levels and the result target, whose descriptors each carry a depth
// attachment beside the colour one.
FBOColorDescriptor depthAttachment() {
  return FBOColorDescriptor(TM_DYNAMIC, false, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, GL_NEAREST,
                            GL_NEAREST, 0);
}

// Callers run this before setting uniforms or samplers, which are meant for the program made
// current here.
void useShader(qzShaderMgr* shaders, qzShader* shader) {
  shaders->use(shader);
  shaders->activateCurrent();
}

} // namespace

// ---------------------------------------------------------------------------
// Test data.

qzTestData::qzTestData() = default;
qzTestData::~qzTestData() = default;

// With markChanged the next updateVertexBuffer rewrites the list. Otherwise only a different box
// count is noticed there: exchanging one box for another at the same count leaves the old point in
// the buffer.
std::vector<qzHBZ_AABB*>& qzTestData::editStaticBoxes(bool markChanged) {
  if (markChanged) mStaticChanged = true;
  return mStaticBoxes;
}

// Even in a marked list, updateVertexBuffer writes only the boxes that report a move, unless the
// buffer is new. A moved box in an unmarked list of the same size is not looked at.
std::vector<qzHBZ_AABB*>& qzTestData::editDynamicBoxes(bool markChanged) {
  if (markChanged) mDynamicChanged = true;
  return mDynamicBoxes;
}

// Marking is also needed when a listed light moves or changes its reach, since both are copied
// into its point.
std::vector<qzLightNode*>& qzTestData::editAllLightNodes(bool markChanged) {
  if (markChanged) mLightsChanged = true;
  return mLightNodes;
}

// Keeps a pointer to base, which must outlive this object. Each item becomes one point: its place
// in the result target as position, its box centre and extent as texture coordinates 0 and 1. The
// width is at least 1 because slotPosition divides by it, and it has to equal the width of the
// tester's result target for the points to land on their pixels.
qzHBZTestData::qzHBZTestData(const qzTestData& base, unsigned resultWidth)
    : mBase(&base), mResultWidth(std::max(resultWidth, 1u)) {
  mAttributes.SetPositionChannels(2);
  mAttributes.SetTCoordChannels(0, 3);
  mAttributes.SetTCoordChannels(1, 3);
}

qzHBZTestData::~qzHBZTestData() = default;

// Reading the flag clears it, so one resize is reported once.
bool qzHBZTestData::discardResults() {
  const bool discard = mDiscard;
  mDiscard = false;
  return discard;
}

// x is the pixel centre in clip space, while y stays counted in rows: the target can then grow in
// height without the points being rewritten, and the uYOffset uniform supplies the row height.
// With a width of 4, slot 5 is column 1 of row 1: x = 1.5 * 0.5 - 1 = -0.25 and y = 1.5.
Wm4::Vector2<float> qzHBZTestData::slotPosition(std::uint32_t slot) const {
  const float width = float(mResultWidth);
  return {(float(slot % mResultWidth) + 0.5f) * (2.0f / width) - 1.0f, std::floor(float(slot / mResultWidth)) + 0.5f};
}

// Brings the three point buffers in line with the lists of the base data. Slots run through the
// statics, then the lights, then the dynamics: with 10 statics and 3 lights, light 0 has slot 10
// and dynamic box 0 has slot 13. Whoever indexes the results must count in the same order.
void qzHBZTestData::updateVertexBuffer() {
  const std::vector<qzHBZ_AABB*>& statics = mBase->getStaticBoxes();
  const std::vector<qzHBZ_AABB*>& dynamics = mBase->getDynamicBoxes();
  const std::vector<qzLightNode*>& lights = mBase->getAllLightNodes();
  mTotalItems = mBase->getMaxTotalItems();
  bool staticChanged = mBase->hasStaticBoxesChanged();
  bool dynamicChanged = mBase->hasDynamicBoxesChanged();
  bool lightsChanged = mBase->hasLightNodesChanged();
  bool dynamicRecreated = false;
  // Makes a new buffer only when the item count differs from the buffer's size. An empty list
  // keeps its old buffer, which the count checks below and in drawPoints pass over. A new buffer
  // also marks the pending results for discarding, since they were written for the former slots.
  const auto fit = [this](qzPointer<qzVertexBuffer>& buffer, std::size_t size, bool& changed) {
    if (size == 0 || (buffer && std::size_t(buffer->GetVertexQuantity()) == size)) return false;
    buffer = new qzVertexBuffer(mAttributes, int(size));
    mDiscard = true;
    changed = true;
    return true;
  };
  fit(mStaticItems, statics.size(), staticChanged);
  fit(mLights, lights.size(), lightsChanged);
  dynamicRecreated = fit(mDynamicItems, dynamics.size(), dynamicChanged);

  qzHardwareRendererInterface* renderer = qzRendererInterface::GetHardwareRenderer();
  const auto write = [this](qzVertexBuffer& buffer, int index, std::uint32_t slot, const Wm4::Vector3<float>& centre,
                            const Wm4::Vector3<float>& extent) {
    buffer.Position2(index) = slotPosition(slot);
    buffer.TCoord3(0, index) = centre;
    buffer.TCoord3(1, index) = extent;
  };
  // Called after a write, so that the next drawPoints loads the new values instead of using the
  // card's old copy.
  const auto dropCardCopy = [renderer](qzVertexBuffer& buffer) {
    if (renderer) renderer->deleteGPUData(&buffer);
  };
  const std::uint32_t staticCount = std::uint32_t(statics.size());
  const std::uint32_t lightCount = std::uint32_t(lights.size());
  const qzHBZ_AABB farAway;
  if (staticChanged && mStaticItems && !statics.empty()) {
    for (std::uint32_t i = 0; i < staticCount; ++i) {
      // A null entry still fills its slot, from a default box, so the slots after it do not shift.
      const qzHBZ_AABB& box = statics[i] ? *statics[i] : farAway;
      write(*mStaticItems, int(i), i, box.mCentre, box.mExtent);
    }
    dropCardCopy(*mStaticItems);
  }
  // A list before another that changed size moves the slots of the later
  // one: its points go to their new pixels even where their data stay.
  const auto followSlots = [this, &dropCardCopy](qzVertexBuffer* buffer, std::size_t count, std::uint32_t base,
                                                 std::uint32_t& writtenBase) {
    if (!buffer || count == 0) return;
    // Going from 10 to 12 statics moves light 0 from slot 10 to slot 12: its position is
    // rewritten, its centre and extent stay.
    if (writtenBase != base) {
      for (std::uint32_t i = 0; i < std::uint32_t(count); ++i) buffer->Position2(int(i)) = slotPosition(base + i);
      dropCardCopy(*buffer);
    }
    writtenBase = base;
  };
  if (lightsChanged && mLights && !lights.empty()) {
    for (std::uint32_t i = 0; i < lightCount; ++i) {
      const qzLight* light = lights[i] ? lights[i]->GetLight() : nullptr;
      if (light) {
        // The light is tested as a cube around its position that reaches to the end of its
        // attenuation along each axis.
        const float reach = light->getFarAttenuationEnd();
        write(*mLights, int(i), staticCount + i, light->getPosition(), Wm4::Vector3<float>(reach, reach, reach));
      } else {
        write(*mLights, int(i), staticCount + i, farAway.mCentre, farAway.mExtent);
      }
    }
    dropCardCopy(*mLights);
    // All positions were just written from this base, so followSlots finds nothing to redo.
    mLightSlotBase = staticCount;
  }
  followSlots(mLights.get(), lights.size(), staticCount, mLightSlotBase);
  if (dynamicChanged && mDynamicItems && !dynamics.empty()) {
    bool written = false;
    for (std::uint32_t i = 0; i < std::uint32_t(dynamics.size()); ++i) {
      qzHBZ_AABB* box = dynamics[i];
      // A new buffer holds nothing yet: every box goes in, moved or not.
      const bool moved = box && box->hasMoved();
      if (!moved && !dynamicRecreated) continue;
      const qzHBZ_AABB& source = box ? *box : farAway;
      write(*mDynamicItems, int(i), staticCount + lightCount + i, source.mCentre, source.mExtent);
      written = true;
    }
    if (written) dropCardCopy(*mDynamicItems);
    // Only a new buffer had all its positions written. After a partial write the old base stays,
    // so that followSlots still moves the points that were skipped.
    if (dynamicRecreated) mDynamicSlotBase = staticCount + lightCount;
  }
  followSlots(mDynamicItems.get(), dynamics.size(), staticCount + lightCount, mDynamicSlotBase);
}

// ---------------------------------------------------------------------------
// The tester.

qzHBZOcclusion::qzHBZOcclusion() : mCuller(std::make_unique<qzCuller>()), mTestCamera(new qzCamera()) {
  // Each level halves the one before: 512 x 256, then 256 x 128, down to 4 x 2 at the eighth.
  // buildPyramid takes its viewports and texel offsets from these sizes.
  for (int i = 0; i < kLevels; ++i) {
    Level& level = mLevels[std::size_t(i)];
    level.mWidth = i == 0 ? 512 : mLevels[std::size_t(i - 1)].mWidth / 2;
    level.mHeight = i == 0 ? 256 : mLevels[std::size_t(i - 1)].mHeight / 2;
    for (int axis = 0; axis < 2; ++axis) {
      level.mSize[axis] = float(axis == 0 ? level.mWidth : level.mHeight);
      level.mTexel[axis] = 1.0f / level.mSize[axis];
      level.mHalfTexel[axis] = 0.5f / level.mSize[axis];
    }
    mPyramid[std::size_t(i)] = new FrameBufferObject(false);
    mSamplerNames[std::size_t(i)] = "uDepthPyramid" + std::to_string(i);
  }
  mResults = new FrameBufferObject(true);
  // Two names per plane: plane j has its normal at 2j and its constant at 2j + 1, an order
  // sendFrustum relies on. Building them here spares making the strings at each draw.
  for (int i = 0; i < 6; ++i) {
    mPlaneNames.push_back("Planes[" + std::to_string(i) + "].Normal");
    mPlaneNames.push_back("Planes[" + std::to_string(i) + "].Constant");
  }
  for (int i = 0; i < kLevels; ++i) {
    const Level& level = mLevels[std::size_t(i)];
    FBODescriptor descriptor(level.mWidth, level.mHeight, GL_TEXTURE_2D);
    FBOColorDescriptor colour(TM_STATIC, false, GL_RG32F, GL_RG, GL_FLOAT, GL_NEAREST, GL_NEAREST, 0);
    colour.lockName = "HBZ_" + std::to_string(i);
    descriptor.editColorDescriptors().push_back(colour);
    descriptor.setDepthDescriptor(depthAttachment());
    mPyramid[std::size_t(i)]->setDescriptor(descriptor);
  }
  // No size yet: beginTests sets it once it knows the largest item count.
  FBODescriptor results(0, 0, GL_TEXTURE_2D);
  FBOColorDescriptor colour(TM_STATIC, true, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, GL_NEAREST, GL_NEAREST, 0);
  // endTest asks the texture manager for the results by this name and with this format, so both
  // places must change together.
  colour.lockName = "HBZ_CULLING";
  results.editColorDescriptors().push_back(colour);
  results.setDepthDescriptor(depthAttachment());
  mResults->setDescriptor(results);
  // The tests add to the target, so it has to start from zero; a slot that no test writes then
  // reads 0.
  mResults->setBackgroundClearColor(Wm4::ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f));
}

qzHBZOcclusion::~qzHBZOcclusion() = default;

// Opens a round of tests: refreshes the points, sizes and clears the result target and locks the
// textures. The testVisibility calls come next, and endTest must follow them to release the locks.
void qzHBZOcclusion::beginTests(qzOpenGLPassRenderingContext* context) {
  mDiscard = false;
  // No level is built from the new depth yet, so the first test cannot reuse the pyramid.
  mPyramidDepth = 0;
  std::uint32_t largest = 0;
  for (qzHBZTestData* data : mRegistered) {
    data->updateVertexBuffer();
    largest = std::max(largest, data->getBaseData().getMaxTotalItems());
    if (!mDiscard) mDiscard = data->discardResults();
  }
  // The capacity only grows, so a falling item count does not resize the target.
  if (largest > mResultCapacity) {
    mResultCapacity = largest;
    // The extra row takes the remainder: at a width of 256, 1000 slots give 3 + 1 rows. An exact
    // multiple such as 1024 gets 4 + 1, with one row to spare.
    mResultsHeight = mResultCapacity / mResultsWidth + 1;
    // Zeros until the first read-back of the new size arrives.
    mResultBuffer.assign(std::size_t(2) * mResultCapacity, 0);
  }
  if (context) mCuller->SetCamera(context->getCamera());
  for (auto& level : mPyramid) level->lockTextures();
  mResults->setDescriptorTextureSize(int(mResultsWidth), int(mResultsHeight));
  mResults->lockTextures();
  // Bound here just to be cleared; testVisibility binds it again without clearing, so that the
  // outputs of several calls add up.
  mResults->bindFBO(true, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  mResults->unbindFBO();
}

void qzHBZOcclusion::testVisibility(int visibleValue, int cutValue, qzHBZTestData& data, TextureReference depth,
                                    qzOpenGLPassRenderingContext* context) {
  testVisibility({DataToTest(visibleValue, cutValue, &data)}, std::move(depth), context);
}

void qzHBZOcclusion::collectCutPlanes(qzOpenGLPassRenderingContext* context) {
  qzSpatial* root = context ? context->mScene : nullptr;
  // A root not walked yet does not wait for a change: planes made before
  // this tester, or in another scene, were reported to whoever looked then.
  if (!root || (root == mCutPlanesRoot && !(root->getDirtinessFlags() & kCutPlanesChanged))) return;
  mCutPlanesRoot = root;
  mCutPlanes.clear();
  mCutPlaneRefs.clear();
  std::vector<qzSpatial*> stack{root};
  while (!stack.empty()) {
    qzSpatial* spatial = stack.back();
    stack.pop_back();
    // Leaves out the whole subtree: cut planes below an ignored node are not collected.
    if (spatial->isIgnored()) continue;
    if (spatial->IsDerived(qzCutPlane::TYPE)) {
      // Disabled planes are collected too. boxProgram asks for their state at each test, so
      // switching one on needs no new walk.
      mCutPlanes.push_back(static_cast<qzCutPlane*>(spatial));
      mCutPlaneRefs.emplace_back(mCutPlanes.back());
    }
    if (!spatial->IsDerived(qzNode::TYPE)) continue;
    const auto* node = static_cast<const qzNode*>(spatial);
    // Pushed last child first, so children are visited in index order.
    for (int i = node->getNbChildren() - 1; i >= 0; --i)
      if (qzSpatial* child = node->getChild(i)) stack.push_back(child);
  }
}

// The levels are filled in order because each is drawn from the one before: level 0 from the depth
// texture, levels 1 to 6 from their parent, and level 7 from level 6 with a program of its own. A
// program that is still null skips its levels and is asked for again at the next call.
void qzHBZOcclusion::buildPyramid(TextureReference& depth, qzOpenGLPassRenderingContext* context) {
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  qzShaderMgr* shaders = context->mShaderMgr;
  const float width = float(context->getViewportWidth()), height = float(context->getViewportHeight());
  if (!mFirstLevel) mFirstLevel = shaders->get("HbzFirstLevel");
  if (!mMidLevels) mMidLevels = shaders->get("HbzMidLevels");
  if (!mLastLevel) mLastLevel = shaders->get("HbzLastLevel");
  const auto drawLevel = [&](int level) {
    const Level& size = mLevels[std::size_t(level)];
    mPyramid[std::size_t(level)]->bindFBO(false, 0);
    // The viewport must match the level, or the quad would not cover exactly its texels.
    renderer->setGlViewport(0, 0, size.mWidth, size.mHeight);
    renderer->drawFullScreenTextureQuad(context);
    mPyramid[std::size_t(level)]->unbindFBO();
  };
  const auto bindParent = [&](qzShader* shader, int level) {
    const TextureReference parent = mPyramid[std::size_t(level)]->getBoundTexture(0);
    shader->setSampler(0, "uParentLevel", GL_TEXTURE_2D, parent.isValid() ? parent.getTextureId() : 0);
  };
  if (mFirstLevel) {
    useShader(shaders, mFirstLevel);
    if (depth.isValid()) mFirstLevel->setSampler(0, "uDepthMap", depth.getDescriptor().target, depth.getTextureId());
    const float source[2] = {width, height};
    const float sourceHalf[2] = {0.5f / width, 0.5f / height};
    const float sourcePixel[2] = {1.0f / width, 1.0f / height};
    mFirstLevel->setUniformNameVec2f("uViewportSrc", source);
    mFirstLevel->setUniformNameVec2f("uViewportSrcHalfNormalizePixelSize", sourceHalf);
    mFirstLevel->setUniformNameVec2f("uViewportSrcNormalizePixelSize", sourcePixel);
    mFirstLevel->setUniformNameVec2f("uViewportDstHalfNormalizePixelSize", mLevels[0].mHalfTexel);
    drawLevel(0);
  }
  if (mMidLevels) {
    useShader(shaders, mMidLevels);
    for (int level = 1; level < kLevels - 1; ++level) {
      mMidLevels->setUniformNameVec2f("uParentLevelNormalizedHalfPixelSize", mLevels[std::size_t(level - 1)].mHalfTexel);
      bindParent(mMidLevels, level - 1);
      drawLevel(level);
    }
  }
  if (mLastLevel) {
    useShader(shaders, mLastLevel);
    // This program also gets the full texel size of its parent: level 6 is 8 x 4, so a texel
    // measures 0.125 by 0.25.
    mLastLevel->setUniformNameVec2f("uParentLevelNormalizedPixelSize", mLevels[kLevels - 2].mTexel);
    mLastLevel->setUniformNameVec2f("uParentLevelNormalizedHalfPixelSize", mLevels[kLevels - 2].mHalfTexel);
    bindParent(mLastLevel, kLevels - 2);
    drawLevel(kLevels - 1);
  }
  // drawLevel leaves the viewport at the size of its level, so the context's own is put back.
  renderer->setGlViewport(0, 0, context->getViewportWidth(), context->getViewportHeight());
}

// Chooses by the planes enabled now: none gives the plain program, planes that all have group id 0
// give the cut variant, and one with another id is enough for the grouped variant. Each program is
// made on first use and kept. testVisibility passes grouped on with the plane uniforms.
qzShader* qzHBZOcclusion::boxProgram(bool& grouped) {
  qzShaderMgr* shaders = qzGLRenderer::GetShaderManager();
  int enabled = 0;
  grouped = false;
  for (const qzCutPlane* plane : mCutPlanes) {
    if (!plane->isCutPlaneEnabled()) continue;
    ++enabled;
    if (plane->getCutPlaneGroupId() != 0) grouped = true;
  }
  if (enabled == 0) {
    if (!mBoxes) mBoxes = shaders->get("OcclusionCulling");
    return mBoxes;
  }
  // A reference to the member, so the program created below is there for the next call.
  qzShader*& variant = grouped ? mBoxesCutGrouped : mBoxesCut;
  if (!variant)
    variant = grouped ? shaders->createShader("OcclusionCullingCutPlanesGrouped", "OcclusionCulling",
                                              "#define CUT_PLANES\n#define CUT_PLANES_GROUPED\n", 0)
                      : shaders->createShader("OcclusionCullingCutPlanes", "OcclusionCulling", "#define CUT_PLANES\n", 0);
  return variant;
}

// Level i is read from texture unit i, which must match the loop in testVisibility that binds the
// pyramid.
void qzHBZOcclusion::sendFrustum(qzShader* shader, qzOpenGLPassRenderingContext* context) {
  for (int i = 0; i < kLevels; ++i) {
    const std::int32_t unit = i;
    shader->setUniformNameScalari(mSamplerNames[std::size_t(i)], &unit);
  }
  shader->setUniformNameMatrix4f("TransMatrix", context->getCamera()->getViewProjection(), 1, false);
  // The width and height of level 0 as set in the constructor; both places must change together.
  const float viewport[2] = {512.0f, 256.0f};
  shader->setUniformNameVec2f("viewport", viewport);
  // There are names for 6 planes; if the culler holds more, the rest is not sent.
  const int planes = std::min(mCuller->GetPlaneQuantity(), int(mPlaneNames.size() / 2));
  for (int j = 0; j < planes; ++j) {
    const Wm4::Plane3<float>& plane = mCuller->GetPlanes()[j];
    shader->setUniformNameVec3f(mPlaneNames[std::size_t(2 * j)], static_cast<const float*>(plane.Normal));
    shader->setUniformNameScalarf(mPlaneNames[std::size_t(2 * j + 1)], &plane.Constant);
  }
}

// Lights count only once they have a buffer, the same condition under which testVisibility draws
// them.
bool qzHBZOcclusion::HasItems(const DataToTest& test) {
  if (!test.mTestData) return false;
  const qzTestData& base = test.mTestData->getBaseData();
  return !base.getStaticBoxes().empty() || !base.getDynamicBoxes().empty() ||
         (test.mTestData->getStaticLightListVBO() && !base.getAllLightNodes().empty());
}

void qzHBZOcclusion::drawPoints(qzVertexBuffer* buffer, std::size_t count) {
  if (!buffer || count == 0) return;
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  renderer->loadGPUData(buffer, true);
  renderer->enableVBuffer(buffer);
  // Draws no more points than the buffer holds, should the list have grown since
  // updateVertexBuffer ran.
  glDrawArrays(GL_POINTS, 0, GLsizei(std::min<std::size_t>(count, std::size_t(buffer->GetVertexQuantity()))));
  renderer->disableVBuffer(buffer);
}

// Runs between beginTests and endTest: reduces the depth if needed, then draws one point per item
// into the result target. sameDepth is the caller's word that the depth has not changed since the
// last reduction; the code itself can compare only the texture id and the viewport size. Depth
// testing stays off until endTest.
void qzHBZOcclusion::testVisibility(const std::vector<DataToTest>& tests, TextureReference depth,
                                    qzOpenGLPassRenderingContext* context, bool sameDepth) {
  // The depth texture belongs to whoever published it (the G-buffer's is
  // static): only this reference to it ends with the call.
  collectCutPlanes(context);
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  if (!renderer || !context || !context->mShaderMgr || !context->getCamera()) return;
  qzShaderMgr* shaders = context->mShaderMgr;
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  // Tests without an item to draw read no pyramid and write no result: the
  // frame's full-screen reduction is not paid for them (a call without any
  // test still builds the pyramid, for whoever reads its levels).
  if (!tests.empty() && std::none_of(tests.begin(), tests.end(), HasItems)) {
    // The next caller vouches for the depth since this test only: a pyramid
    // built before it may be out of date.
    mPyramidDepth = 0;
    glDisable(GL_BLEND);
    return;
  }
  // The levels stay locked until endTest, so a pyramid built earlier in the
  // frame still holds what it was built from.
  const std::uint32_t source = depth.isValid() ? depth.getTextureId() : 0;
  const int size[2] = {context->getViewportWidth(), context->getViewportHeight()};
  // An invalid depth has source 0 and never counts as built, so it is reduced anew at each call.
  const bool built = source != 0 && source == mPyramidDepth && size[0] == mPyramidSize[0] &&
                     size[1] == mPyramidSize[1];
  if (!sameDepth || !built) {
    buildPyramid(depth, context);
    mPyramidDepth = source;
    mPyramidSize[0] = size[0];
    mPyramidSize[1] = size[1];
  }

  // Done after the reduction, which uses unit 0 for its own input.
  for (int i = 0; i < kLevels; ++i) {
    const TextureReference level = mPyramid[std::size_t(i)]->getBoundTexture(0);
    qzShader::BindOnly(i, GL_TEXTURE_2D, level.isValid() ? level.getTextureId() : 0);
  }
  mResults->bindFBO(false, 0);
  glEnable(GL_BLEND);
  // Outputs add up, so tests that share a slot can be told apart if their values stay distinct in
  // a sum: with 1 and 2, an item visible in both reads 3. Sums above 255 saturate in the 8-bit
  // target.
  glBlendFunc(GL_ONE, GL_ONE);
  glBlendEquation(GL_FUNC_ADD);

  bool grouped = false;
  qzShader* boxes = boxProgram(grouped);
  if (!mLightBoxes) mLightBoxes = shaders->createShader("OcclusionLightCulling", "OcclusionCulling", "#define LIGHT\n", 0);
  const auto prepare = [&](qzShader* shader, const DataToTest& test) {
    useShader(shaders, shader);
    // Height of one row in clip space, where slotPosition left y in rows: 8 rows give 0.25.
    const float yOffset = 2.0f / float(mResultsHeight);
    // The target stores bytes as fractions of 255, so a value of 3 goes out as 3/255 and reads
    // back as 3.
    const float visible = float(test.mVisibleValue) / 255.0f, cut = float(test.mCutValue) / 255.0f;
    shader->setUniformNameScalarf("uYOffset", &yOffset);
    shader->setUniformNameScalarf("uVisibleOutputValue", &visible);
    shader->setUniformNameScalarf("uCutOutputValue", &cut);
    sendFrustum(shader, context);
  };
  for (const DataToTest& test : tests) {
    if (!test.mTestData) continue;
    const qzTestData& base = test.mTestData->getBaseData();
    if (boxes) {
      prepare(boxes, test);
      // The list may hold planes that are all disabled. The plain program is then in use and gets
      // no plane uniforms.
      if (!mCutPlanes.empty() && (boxes == mBoxesCut || boxes == mBoxesCutGrouped))
        renderer->sendCutPlaneUniforms(shaders, mCutPlanes, grouped);
      drawPoints(test.mTestData->getStaticItemListVBO(), base.getStaticBoxes().size());
      drawPoints(test.mTestData->getDynamicItemListVBO(), base.getDynamicBoxes().size());
    }
    if (mLightBoxes && test.mTestData->getStaticLightListVBO() && !base.getAllLightNodes().empty()) {
      // Uniforms belong to a program, so the light program needs the full set again.
      prepare(mLightBoxes, test);
      const qzCamera* camera = context->getCamera();
      mLightBoxes->setUniformNameMatrix4f("InvProjMatrix", camera->getProjectionInverse(), 1, false);
      mLightBoxes->setUniformNameMatrix4f("ViewMatrix", camera->getView(), 1, false);
      drawPoints(test.mTestData->getStaticLightListVBO(), base.getAllLightNodes().size());
    }
  }
  if (shaders->getCurrent()) shaders->desactivateCurrent();
  mResults->unbindFBO();
  glDisable(GL_BLEND);
  for (int i = kLevels - 1; i >= 0; --i) qzShader::BindOnly(i, GL_TEXTURE_2D, 0);
}

// Closes the tests: keeps their camera and viewport, releases the locks and copies the result
// texture into the pixel buffer that getResult reads.
void qzHBZOcclusion::endTest(qzOpenGLPassRenderingContext* context) {
  if (context && context->getCamera()) {
    qzRttiInterface* target = mTestCamera.get();
    // The context's camera may have moved by the time the results are read, so getResult hands out
    // this copy.
    context->getCamera()->Clone(target);
    mTestViewport[0] = unsigned(context->getViewportWidth());
    mTestViewport[1] = unsigned(context->getViewportHeight());
  }
  for (auto& level : mPyramid) level->releaseTextures();
  // Once released, the levels may no longer hold this depth, so they must not pass for built.
  mPyramidDepth = 0;
  mResults->releaseTextures();
  TextureManager* textures = qzGLRenderer::GetTextureManager();
  if (mResults->getPBO() && textures) {
    const TextureDescriptor descriptor(TM_STATIC, int(mResultsWidth), int(mResultsHeight), true, GL_TEXTURE_2D,
                                       GL_RG8, GL_RG, GL_UNSIGNED_BYTE, GL_NEAREST, GL_NEAREST, 0);
    const TextureReference results = textures->tryRequestNamedTexture("HBZ_CULLING", descriptor);
    if (results.isValid()) {
      qzPixelBufferObject* buffer = mResults->getPBO();
      buffer->enable(GL_PIXEL_PACK_BUFFER);
      buffer->writeTextureFromGLToPBO(GL_TEXTURE_2D, GL_RG, GL_UNSIGNED_BYTE, results.getTextureId());
      buffer->disable();
    }
  }
  // Turned off by testVisibility.
  glEnable(GL_DEPTH_TEST);
}

// Gives two bytes per slot, slot i at data + 2 * i, in the slot order of updateVertexBuffer.
// camera and viewport are optional and receive the state recorded by endTest, even when no results
// are given. The data stay owned by this object and change with the next read or when beginTests
// enlarges the buffer.
void qzHBZOcclusion::getResult(const std::uint8_t*& data, int& count, int& stride, qzCamera* camera,
                               Wm4::Vector2<unsigned>* viewport) {
  data = nullptr;
  count = 0;
  stride = 0;
  if (camera) {
    qzRttiInterface* target = camera;
    mTestCamera->Clone(target);
  }
  if (viewport) *viewport = Wm4::Vector2<unsigned>(mTestViewport[0], mTestViewport[1]);
  // The pending results belong to slots from before a point buffer was replaced. The caller gets
  // null and a count of 0 and has to do without them.
  if (mDiscard) return;
  qzPixelBufferObject* buffer = mResults->getPBO();
  // A buffer smaller than the slots (it was made before the capacity grew
  // and never written since) is not read: its bytes would not cover them.
  if (buffer && buffer->getByteSize() >= mResultBuffer.size() && !mResultBuffer.empty()) {
    buffer->enable(GL_PIXEL_PACK_BUFFER);
    if (const void* mapped = buffer->lock(GL_READ_ONLY)) {
      std::memcpy(mResultBuffer.data(), mapped, mResultBuffer.size());
      mResults->endReadContent();
    } else {
      buffer->disable();
    }
  }
  // If nothing could be read, the former contents are handed out: zeros after a growth, otherwise
  // the last results.
  data = mResultBuffer.empty() ? nullptr : mResultBuffer.data();
  // The capacity, which can exceed the number of items tested.
  count = int(mResultCapacity);
  stride = 2;
}

} // namespace qz
