/*
 * Works out which renderables and lights the G-buffer depth leaves in view, and publishes them as
 * a visible set and a light list. The work spans several calls: run() submits the boxes to the
 * tester, and a later begin() fetches the outcome, passes it to onResults() and only then lets
 * collect() rebuild the lists if the scene has changed. Results are matched to spatials by slot
 * alone, so the lists in mTestData must still be those that were tested. The boxes belong to the
 * pass's own pool, while mCollected holds the spatials they point to.
 */
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzHBZOcclusionPassCoreImplementation.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzLODNode.h>
#include <qzSceneGraph/qzLODPolicy.h>
#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzLightNode.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzRenderableSpatial.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzTexture.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <GL/glew.h>

#include <map>
#include <sstream>

namespace qz {

namespace {

// One bit in common with the root's dirtiness flags is enough to have the lists rebuilt.
constexpr std::uint32_t kCollectBits = 0x442u;
constexpr unsigned kPoolStep = 20;

// The walk starts at the parent, so an LOD node does not count as being under itself. A mesh below
// one gets no box of its own: the node's box stands for it, and expandLOD() picks the level to
// show.
bool underLODNode(const qzSpatial* spatial) {
  for (const qzSpatial* parent = spatial->getParent(); parent; parent = parent->getParent())
    if (parent->IsDerived(qzLODNode::TYPE)) return true;
  return false;
}

} // namespace

// The initialiser of mHBZTestData calls mTester, so mTester has to be declared before it in the
// class.
qzHBZOcclusionPassCoreImplementation::qzHBZOcclusionPassCoreImplementation(const std::string& name)
    : qzOpenGLPass(name), mHBZTestData(mTestData, mTester.getResultsWidth()) {
  mTester.registerHBZTestData(&mHBZTestData);
}

qzHBZOcclusionPassCoreImplementation::~qzHBZOcclusionPassCoreImplementation() {
  // The tester was given the address of a member, so it has to let go of it before the members are
  // destroyed.
  mTester.unregisterHBZTestData(&mHBZTestData);
  for (qzHBZ_AABB_Core* box : mBoxPool) delete box;
}

std::uint32_t qzHBZOcclusionPassCoreImplementation::getResourceValidationMask() const {
  return qzTexture::msTextureID | qzIndexBuffer::msIndexBufferID | qzVertexBuffer::GetResourceType();
}

// One visible LOD node can add several items, as each renderable of its chosen level is counted.
// The light figure is a stored count that collect() and onResults() renew.
std::string qzHBZOcclusionPassCoreImplementation::getStats() const {
  std::ostringstream text;
  text << "Number of Visible Items: " << mVisibleSet.size() << "\n"
       << "Number of Visible Lights: " << mVisibleLightCount;
  return text.str();
}

void qzHBZOcclusionPassCoreImplementation::increasePool(unsigned count) {
  for (unsigned i = 0; i < count; ++i) mBoxPool.push_back(new qzHBZ_AABB_Core());
}

// The pool grows by 20 until the index fits: index 45 on an empty pool leaves 60 boxes. Growth may
// move the array of pointers but not the boxes, so those already handed out stay valid.
qzHBZ_AABB_Core* qzHBZOcclusionPassCoreImplementation::getAABB(unsigned index) {
  while (index >= mBoxPool.size()) increasePool(kPoolStep);
  return mBoxPool[index];
}

// The addresses of the members are published, so later code has to change these two in place, by
// swap or resize.
void qzHBZOcclusionPassCoreImplementation::inOutVariableResolution(qzGenericPassPipelineCompileContext* context) {
  qzGenericPassPipeline::DeclareOutputVariable("VisibleSet", "qzVisibleSet*", &mVisibleSet, context);
  qzGenericPassPipeline::DeclareOutputVariable("VisibleLights", "qzVisibleLights", &mVisibleLights, context);
}

void qzHBZOcclusionPassCoreImplementation::begin(bool flag) {
  qzOpenGLPass::begin(flag);
  const std::uint8_t* data = nullptr;
  int count = 0, stride = 0;
  mTester.getResult(data, count, stride, nullptr, nullptr);
  // With no data the previous visible set and light flags stay in force.
  if (data) onResults(data, count, stride);
  qzSpatial* root = mCurrentContext ? mCurrentContext->mScene : nullptr;
  // This has to follow onResults(): a rebuild gives the slots to other spatials, and the fetched
  // bytes would then be credited to the wrong owners.
  if (root && (root->getDirtinessFlags() & kCollectBits)) collect();
}

void qzHBZOcclusionPassCoreImplementation::collect() {
  std::vector<qzHBZ_AABB*>& statics = mTestData.editStaticBoxes(true);
  std::vector<qzHBZ_AABB*>& dynamics = mTestData.editDynamicBoxes(true);
  std::vector<qzLightNode*>& lights = mTestData.editAllLightNodes(true);
  statics.clear();
  dynamics.clear();
  lights.clear();
  // The flags lights had, so that a light listed again keeps its own.
  std::map<const qzLight*, bool> previous;
  for (const qzVisibleLight& light : mVisibleLights) previous.emplace(light.mLight, light.mVisible);
  mVisibleLights.clear();
  std::vector<qzPointer<qzSpatial>> collected;
  collected.reserve(mCollected.size());
  std::vector<qzSpatial*> spatials;
  qzMeshUtils::GetMeshes(spatials, mCurrentContext->mScene, false);
  // Numbering restarts at 0, so a rebuild reuses the pool from the front. setOwner() recomputes
  // the box and makes its next hasMoved() return true, even if the new owner has not moved.
  unsigned next = 0;
  const std::vector<std::string> noNames;
  for (qzSpatial* spatial : spatials) {
    if (spatial->IsDerived(qzNode::TYPE)) {
      if (spatial->IsDerived(qzLightNode::TYPE)) {
        auto* node = static_cast<qzLightNode*>(spatial);
        lights.push_back(node);
        collected.emplace_back(node);
        qzLight* light = node->GetLight();
        const auto known = previous.find(light);
        // Pushed in step with the light nodes, so one index serves both lists. A light not listed
        // before counts as visible until results say otherwise.
        mVisibleLights.push_back({light, known == previous.end() ? true : known->second});
      } else if (spatial->IsDerived(qzLODNode::TYPE)) {
        qzHBZ_AABB_Core* box = getAABB(next++);
        box->setOwner(spatial);
        dynamics.push_back(box);
        collected.emplace_back(spatial);
      }
      continue;
    }
    if (underLODNode(spatial) || !spatial->IsDerived(qzRenderableSpatial::TYPE)) continue;
    qzHBZ_AABB_Core* box = getAABB(next++);
    box->setOwner(spatial);
    (qzMeshUtils::getFirstAnimatedAncestor(spatial, noNames) ? dynamics : statics).push_back(box);
    collected.emplace_back(spatial);
  }
  mVisibleLightCount = 0;
  for (const qzVisibleLight& light : mVisibleLights) mVisibleLightCount += light.mVisible ? 1 : 0;
  // Only now the previous owners may go: the boxes no longer name them.
  mCollected.swap(collected);
}

void qzHBZOcclusionPassCoreImplementation::run() {
  TextureManager* textures = mCurrentContext ? mCurrentContext->mTextureManager : nullptr;
  if (!textures) textures = qzGLRenderer::GetTextureManager();
  if (!textures || !mCurrentContext) return;
  const TextureDescriptor descriptor(TM_STATIC, mCurrentContext->getContextWidth(), mCurrentContext->getContextHeight(),
                                     true, GL_TEXTURE_2D, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                                     GL_NEAREST, GL_NEAREST, 0);
  // Without the G-buffer's depth there is nothing to test against (and a
  // stand-in texture would be a new one every frame).
  TextureReference depth = textures->tryRequestNamedTexture("GBUFFER_DEPTH", descriptor);
  if (!depth.isValid()) return;
  // The outcome is not read here; begin() asks for it on a later call.
  mTester.beginTests(mCurrentContext);
  mTester.testVisibility(255, 0, mHBZTestData, depth, mCurrentContext);
  mTester.endTest(mCurrentContext);
}

void qzHBZOcclusionPassCoreImplementation::appendOwner(qzSpatial* owner) {
  if (!owner) return;
  if (owner->IsDerived(qzRenderableSpatial::TYPE)) {
    mWorkingList.push_back(static_cast<qzRenderableSpatial*>(owner));
    mWorkingHeld.emplace_back(owner);
  } else if (owner->IsDerived(qzLODNode::TYPE)) {
    expandLOD(owner);
  }
}

// The level is chosen with the camera at the time the results are read, not when the box was
// tested. Without a camera or a policy the node adds nothing.
void qzHBZOcclusionPassCoreImplementation::expandLOD(qzSpatial* owner) {
  const qzCamera* camera = mCurrentContext ? mCurrentContext->getCamera() : nullptr;
  const qzLODPolicy* policy = editLODPolicy();
  if (!camera || !policy) return;
  qzSpatial* chosen = nullptr;
  static_cast<qzLODNode*>(owner)->computeVisibleLOD(*camera, *policy, chosen);
  if (!chosen || chosen->isIgnored()) return;
  std::vector<qzSpatial*> stack{chosen};
  while (!stack.empty()) {
    qzSpatial* spatial = stack.back();
    stack.pop_back();
    // An ignored spatial takes its whole subtree with it, since its children are never pushed.
    if (spatial->isIgnored()) continue;
    if (spatial->IsDerived(qzRenderableSpatial::TYPE)) {
      mWorkingList.push_back(static_cast<qzRenderableSpatial*>(spatial));
      mWorkingHeld.emplace_back(spatial);
    }
    if (!spatial->IsDerived(qzNode::TYPE)) continue;
    const auto* node = static_cast<const qzNode*>(spatial);
    // Children go on the stack last to first, so they come off in order: A, B, C are pushed as C,
    // B, A and visited as A, B, C.
    for (int i = node->getNbChildren() - 1; i >= 0; --i)
      if (qzSpatial* child = node->getChild(i)) stack.push_back(child);
  }
}

// Slots run statics, then lights, then dynamics. With 3 statics, 2 lights and 4 dynamics, the
// second light is slot 4 and the first dynamic slot 5; at a stride of 4 that dynamic's byte is
// data[20].
void qzHBZOcclusionPassCoreImplementation::onResults(const std::uint8_t* data, int count, int stride) {
  mWorkingList.clear();
  mWorkingHeld.clear();
  const std::vector<qzHBZ_AABB*>& statics = mTestData.getStaticBoxes();
  const std::vector<qzHBZ_AABB*>& dynamics = mTestData.getDynamicBoxes();
  const std::vector<qzLightNode*>& lights = mTestData.getAllLightNodes();
  // The slots are those of the lists tested, which the capacity covers; a
  // slot past it reads as hidden rather than past the bytes.
  const auto visible = [&](std::size_t slot) { return slot < std::size_t(count) && data[slot * std::size_t(stride)] != 0; };
  for (std::size_t i = 0; i < statics.size(); ++i)
    if (visible(i)) appendOwner(static_cast<qzHBZ_AABB_Core*>(statics[i])->getOwner());
  mVisibleLights.resize(lights.size());
  mVisibleLightCount = 0;
  for (std::size_t j = 0; j < lights.size(); ++j) {
    qzLight* light = lights[j] ? lights[j]->GetLight() : nullptr;
    mVisibleLights[j].mLight = light;
    // Without far attenuation a light reaches everywhere.
    mVisibleLights[j].mVisible = light && (light->getFarOn() == 0.0f || visible(statics.size() + j));
    mVisibleLightCount += mVisibleLights[j].mVisible ? 1 : 0;
  }
  for (std::size_t i = 0; i < dynamics.size(); ++i)
    if (visible(statics.size() + lights.size() + i))
      appendOwner(static_cast<qzHBZ_AABB_Core*>(dynamics[i])->getOwner());
  // The new set goes live in one step, and the old one becomes the working list that the next call
  // clears. mVisibleHeld has an entry for each renderable in the set, so the two are swapped
  // together.
  mVisibleSet.swap(mWorkingList);
  mVisibleHeld.swap(mWorkingHeld);
}

} // namespace qz
