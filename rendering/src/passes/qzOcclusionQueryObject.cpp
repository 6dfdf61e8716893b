// Visibility of chosen boxes by GPU occlusion queries: each box is drawn
// inside its own query against the G-buffer's depth, and the samples that
// passed are read a frame later, when the card has normally finished.
#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOcclusionQuery.h>
#include <qzRendering/qzOcclusionQueryObject.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzShader.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <qzSystem/qzLogObject.h>

#include <GL/glew.h>

#include <map>

namespace qz {

namespace {

const char* const kInconsistentCamera =
    "Inconsistent camera between different visibility tests of the same frame. Test cancelled.";

// Both frame and frustum must match strictly; a change of the field of view alone already counts
// as another camera.
bool sameCamera(const qzCamera& a, const qzCamera& b) {
  return a.isCameraFrameStrictlyEqual(b) && a.isCameraFrustumStrictlyEqual(b);
}

void copyCamera(const qzCamera& from, qzCamera& to) {
  qzRttiInterface* target = &to;
  from.Clone(target);
}

} // namespace

// ---------------------------------------------------------------------------
// The tester.

struct qzOcclusionQueryObject::Private {
  qzShader* mProgram = nullptr;
  qzPointer<FrameBufferObject> mFramebuffer;
  // Keyed by the address of the test data, which testVisibility dereferences for each key on later
  // calls. Test data must therefore be unregistered before it is destroyed. Each vector holds
  // mTestsPerFrame consecutive queries per box.
  std::map<qzOcclusionQueriesTestData*, std::unique_ptr<std::vector<qzOcclusionQuery>>> mQueries;
  // Records of the last collected frame, which getResult hands out, while mInFlight gathers those
  // whose queries are still to be read.
  std::vector<OcclusionQueryResult> mDelivered;
  std::vector<OcclusionQueryResult> mInFlight;
  qzPointer<qzCamera> mDeliveredCamera{new qzCamera()};
  qzPointer<qzCamera> mInFlightCamera{new qzCamera()};
  Stamp mDeliveredStamp = Stamp::Invalid();
  Stamp mInFlightStamp = Stamp::Invalid();
  // Raised by endTest and dropped by collectResults, so that one frame's queries are collected
  // once, whoever asks first.
  bool mResultsReady = false;
  std::uint64_t mTestsPerFrame = 1;
  std::uint64_t mTestIndex = 0;
  bool mActiveWait = false;
  std::uint32_t mTarget = GL_ANY_SAMPLES_PASSED;
};

qzOcclusionQueryObject::qzOcclusionQueryObject(std::uint64_t testsPerFrame) : mPrivate(std::make_unique<Private>()) {
  Private& p = *mPrivate;
  // Zero would leave no query slot for a box, so it counts as one.
  p.mTestsPerFrame = testsPerFrame == 0 ? 1 : testsPerFrame;
  if (!qzOcclusionQuery::IsSupportedByHardware(GL_ANY_SAMPLES_PASSED)) {
    // GL_ANY_SAMPLES_PASSED answers yes or no, while this fallback counts samples. Under either
    // target a box is visible when its sample value is above zero.
    p.mTarget = GL_SAMPLES_PASSED;
    if (!qzOcclusionQuery::IsSupportedByHardware(GL_SAMPLES_PASSED))
      qzLogObject(WARNING, "", qzLog::editPtr()) << "Occlusion queries support may be partial.";
  }
  p.mFramebuffer = new FrameBufferObject(false);
  // The size is 0 by 0 until beginTests takes it from the viewport.
  FBODescriptor descriptor(0, 0, GL_TEXTURE_2D);
  descriptor.editColorDescriptors().emplace_back(TM_DYNAMIC, true, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST,
                                                 GL_NEAREST, 0);
  FBOColorDescriptor depth(TM_STATIC, true, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GL_NEAREST,
                           GL_NEAREST, 0);
  depth.sourceName = "GBUFFER_DEPTH";
  depth.lockName = "GBUFFER_DEPTH";
  descriptor.setDepthDescriptor(depth);
  p.mFramebuffer->setDescriptor(descriptor);
}

qzOcclusionQueryObject::~qzOcclusionQueryObject() = default;

// Reads the queries of the finished frame and exchanges in-flight and delivered data. Both
// beginTests and getResult call it: if nobody asked for the results in between, beginTests still
// collects them before it starts a new frame.
void qzOcclusionQueryObject::collectResults() {
  Private& p = *mPrivate;
  if (!p.mResultsReady) return;
  p.mResultsReady = false;
  for (OcclusionQueryResult& record : p.mInFlight) {
    const auto found = p.mQueries.find(record.mTestData);
    if (found == p.mQueries.end()) continue;  // unregistered meanwhile: samples stay 0
    const std::vector<qzOcclusionQuery>& queries = *found->second;
    // The same layout as in testVisibility: with 2 tests per frame, box 5 in test 1 uses query 5 *
    // 2 + 1 = 11.
    const std::uint64_t index = record.mBoxIndex * p.mTestsPerFrame + record.mTestIndex;
    int samples = -1;
    // -1 marks a record without a readable result, either because the query list has shrunk since
    // or because the query is not pending. Reading a pending query may wait for the GPU.
    if (index >= queries.size() || !queries[index].getOrWaitForResult(samples)) samples = -1;
    record.mSamples = samples;
  }
  std::swap(p.mDelivered, p.mInFlight);
  // The cameras are exchanged by content through a temporary, not by pointer, so the camera
  // pointer given out by getResult keeps naming the delivered camera.
  qzPointer<qzCamera> swapped(new qzCamera());
  copyCamera(*p.mDeliveredCamera, *swapped);
  copyCamera(*p.mInFlightCamera, *p.mDeliveredCamera);
  copyCamera(*swapped, *p.mInFlightCamera);
  std::swap(p.mDeliveredStamp, p.mInFlightStamp);
}

void qzOcclusionQueryObject::beginTests(qzOpenGLPassRenderingContext* context) {
  Private& p = *mPrivate;
  if (context) p.mFramebuffer->setDescriptorTextureSize(context->getViewportWidth(), context->getViewportHeight());
  p.mTestIndex = 0;
  // Must come before the clear and the camera copy below, since it still needs the previous
  // frame's records and camera.
  collectResults();
  p.mInFlight.clear();
  if (context && context->getCamera()) copyCamera(*context->getCamera(), *p.mInFlightCamera);
}

void qzOcclusionQueryObject::testVisibility(qzOpenGLPassRenderingContext* context, qzOcclusionQueriesTestData& data,
                                            const tBoxRange& range, std::uint64_t userValue) {
  testVisibility(context, {TestEntry{data, range}}, userValue);
}

void qzOcclusionQueryObject::testVisibility(qzOpenGLPassRenderingContext* context,
                                            const std::vector<TestEntry>& entries, std::uint64_t userValue) {
  Private& p = *mPrivate;
  // Each successful call takes one test index, and calls beyond mTestsPerFrame are ignored until
  // beginTests or endTest resets the count.
  if (p.mTestIndex >= p.mTestsPerFrame || !context || !context->getCamera() || !context->mShaderMgr) return;
  const qzCamera& camera = *context->getCamera();
  // All tests of a frame are delivered with one camera, the one beginTests copied, so a call with
  // a different view cannot join them.
  if (!sameCamera(camera, *p.mInFlightCamera)) {
    qzLogObject(CRITICAL, "", qzLog::editPtr()) << kInconsistentCamera;
    return;
  }
  qzShaderMgr* shaders = context->mShaderMgr;
  // Kept after the first success; while creation fails, the next call asks again.
  if (!p.mProgram) p.mProgram = shaders->createShader("OcclusionQuery", "OcclusionQuery", "", 0);
  if (!p.mProgram || !shaders->use(p.mProgram)) return;
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  // Without the G-buffer's depth the framebuffer would test against a fresh
  // texture of the pool (a new one each frame, since it is static).
  TextureManager* textures = qzGLRenderer::GetTextureManager();
  const FBOColorDescriptor& depthAttachment = *p.mFramebuffer->getDescriptor().getDepthDescriptor();
  TextureDescriptor depth;
  depthAttachment.copyToTextureDescriptor(depth);
  depth.width = context->getViewportWidth();
  depth.height = context->getViewportHeight();
  depth.target = GL_TEXTURE_2D;
  if (!textures || !textures->tryRequestNamedTexture("GBUFFER_DEPTH", depth).isValid()) {
    qzLogObject(DEBUG, "gl", qzLog::editPtr()) << "Occlusion queries skipped: no \"GBUFFER_DEPTH\" texture";
    return;
  }
  // Room for one further record per static box of all registered data, which spares reallocations
  // while the boxes are drawn. It is an estimate and push_back may still grow the vector.
  std::size_t reserve = p.mInFlight.size();
  for (const auto& [data, queries] : p.mQueries) reserve += data->getBaseData().getStaticBoxes().size();
  p.mInFlight.reserve(reserve);
  shaders->activateCurrent();
  const Wm4::Matrix4<float> viewProjection = camera.getView() * camera.getProjection();
  p.mProgram->setUniformNameMatrix4f("uModelViewProjMatrix", viewProjection, 1, false);
  glEnable(GL_DEPTH_TEST);
  // With depth writes off, a tested box cannot hide the boxes drawn after it, and the shared
  // G-buffer depth is not altered by the boxes.
  glDepthMask(GL_FALSE);
  glDepthFunc(GL_LEQUAL);
  // Both sides of a box are drawn: with the camera inside it, the back faces are all there is to
  // see.
  glDisable(GL_CULL_FACE);
  p.mFramebuffer->beginCapture(false, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  for (const TestEntry& entry : entries) {
    qzOcclusionQueriesTestData* data = &entry.mTestData;
    // The first use of a test data registers it here with an empty query list.
    std::unique_ptr<std::vector<qzOcclusionQuery>>& slot = p.mQueries[data];
    if (!slot) slot = std::make_unique<std::vector<qzOcclusionQuery>>();
    const std::size_t boxes = data->getBaseData().getStaticBoxes().size();
    // Resized before drawing so that each box has its slots. Growth creates new idle queries at
    // the end and shrinking deletes the surplus ones.
    slot->resize(boxes * p.mTestsPerFrame);
    data->updateVertexBuffer();
    BakedAABB_VBO* baked = data->mBaked.get();
    if (!baked || !renderer) continue;
    baked->enableVBuffer(renderer);
    for (auto it = entry.mRange.first; it != entry.mRange.second; ++it) {
      const std::uint32_t box = *it;
      // Past the static boxes there is neither a query nor baked triangles.
      if (box >= boxes || box >= baked->getBoxCount()) {
        qzLogObject(DEBUG, "gl", qzLog::editPtr()) << "Occlusion query of box " << box << " skipped: the test data has "
                                                   << std::min<std::size_t>(boxes, baked->getBoxCount())
                                                   << " static boxes";
        continue;
      }
      // Each test of the frame has its own query per box, so a second test does not overwrite the
      // pending result of the first.
      qzOcclusionQuery& query = (*slot)[box * p.mTestsPerFrame + p.mTestIndex];
      query.beginCapture(p.mTarget);
      baked->renderAABB(box);
      query.endCapture(p.mTarget);
      // The samples start at 0 and are filled in by collectResults.
      p.mInFlight.push_back({data, box, userValue, 0, p.mTestIndex});
    }
    baked->disableVBuffer(renderer);
  }
  p.mFramebuffer->endCapture();
  shaders->desactivateCurrent();
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  // Reached after the drawing, so a call that returned early does not use up a test index.
  ++p.mTestIndex;
}

void qzOcclusionQueryObject::endTest(qzOpenGLPassRenderingContext* context, const Stamp& stamp) {
  Private& p = *mPrivate;
  p.mTestIndex = 0;
  // On a mismatch, or without context or camera, the ready flag is not raised: getResult goes on
  // returning the earlier delivery, and the next beginTests discards these records.
  if (context && context->getCamera() && sameCamera(*context->getCamera(), *p.mInFlightCamera)) {
    p.mInFlightStamp = stamp;
    p.mResultsReady = true;
  } else {
    qzLogObject(CRITICAL, "", qzLog::editPtr()) << kInconsistentCamera;
  }
}

// The returned list and camera belong to this object, and their contents are replaced at the next
// collection. Both output pointers may be null.
const std::vector<OcclusionQueryResult>& qzOcclusionQueryObject::getResult(const qzCamera** camera, Stamp* stamp) {
  collectResults();
  if (camera) *camera = mPrivate->mDeliveredCamera.get();
  if (stamp) *stamp = mPrivate->mDeliveredStamp;
  return mPrivate->mDelivered;
}

void qzOcclusionQueryObject::unregisterTestData(qzOcclusionQueriesTestData& data) { mPrivate->mQueries.erase(&data); }
void qzOcclusionQueryObject::enableActiveWaitMode(bool on) { mPrivate->mActiveWait = on; }
bool qzOcclusionQueryObject::isActiveWaitModeEnable() const { return mPrivate->mActiveWait; }
std::uint32_t qzOcclusionQueryObject::getQueryTarget() const { return mPrivate->mTarget; }

} // namespace qz
