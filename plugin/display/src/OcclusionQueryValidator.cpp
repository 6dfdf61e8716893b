/*
 * Refines a visibility list with occlusion queries, spreading the boxes over several frames when a
 * budget is set. submit queues the ids; each frame then runs beginFrame, testKind per kind and
 * endFrame, after which takeResult folds the sample counts into the list and hands it over once
 * both queues are empty. The request survives while the rendering camera equals its own;
 * beginFrame and endFrame drop it otherwise. At most one request is held, since submit clears the
 * earlier one first.
 */
#include <LumerisPlugin/OcclusionQueryTester.h>
#include <LumerisPlugin/OcclusionQueryValidator.h>

#include "PluginLog.h"

#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzTestData.h>
#include <qzSceneGraph/qzCamera.h>

#include <algorithm>

namespace kv {

namespace {

// Entry flags: bit 0 the ghost test missed the box, bit 1 only cut planes
// reached it.
bool ghostMissed(const ofLoader::VisibilityInfo& info) { return info.mFlags & ofLoader::Opaque; }
bool cutOnly(const ofLoader::VisibilityInfo& info) { return info.mFlags & ofLoader::Ghost; }

// Exact comparison without tolerance: sample counts hold for one view, so the smallest camera move
// makes a different camera.
bool sameCamera(const qz::qzCamera& a, const qz::qzCamera& b) {
  return a.isCameraFrameStrictlyEqual(b) && a.isCameraFrustumStrictlyEqual(b);
}

// Query kind indices, the user value of each result.
constexpr std::uint64_t kOpaqueQuery = 0;
// These differ from the kind argument of testKind, where 1 means opaque: kind 1 is tagged 0 and
// any other kind is tagged 1.
constexpr std::uint64_t kGhostQuery = 1;

} // namespace

OcclusionQueryValidator::OcclusionQueryValidator(const qz::qzTestData& boxes,
                                                 std::unique_ptr<OcclusionQueryTester> tester)
    : mBoxes(boxes), mTester(std::move(tester)) {}

OcclusionQueryValidator::~OcclusionQueryValidator() = default;

void OcclusionQueryValidator::submit(ofLoader::Visibility& visibility, bool steal,
                                     ofLoader::VisibilityTestFlags requested) {
  // Cleared before the checks, so a refused or empty submission still cancels the pending request.
  mRequests.clear();
  // The list must have been computed for the requested kinds. These tests run before the content
  // is stolen, so a refused caller keeps its list.
  if ((requested & ofLoader::Opaque) && !(visibility.mTestFlags & ofLoader::Opaque)) return;
  if ((requested & ofLoader::Ghost) && !(visibility.mTestFlags & ofLoader::Ghost)) return;
  if (visibility.mInfos.empty()) return;
  Request request;
  if (steal)
    request.mVisibility.stoleContent(visibility);
  else
    request.mVisibility = visibility;
  const std::vector<ofLoader::VisibilityInfo>& infos = request.mVisibility.mInfos;
  request.mOpaque.reserve(infos.size());
  request.mGhost.reserve(infos.size());

  const qz::qzCamera& camera = request.mVisibility.mCamera;
  const Wm4::Vector3<float> direction = camera.GetDVector();
  float rMin = 0, rMax = 0, uMin = 0, uMax = 0, dMin = 0, dMax = 0;
  camera.GetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
  // Position of the near plane along the view direction. With the plane at 10, a centre at 14 and
  // a half diagonal of 5, the centre is 4 past the plane, 5 > 4, and the box gets no query.
  const float nearOffset = direction.Dot(camera.GetLocation() + direction * dMin);
  const std::vector<qz::qzHBZ_AABB*>& boxes = mBoxes.getStaticBoxes();
  for (const ofLoader::VisibilityInfo& info : infos) {
    if (cutOnly(info) || info.mVisiblerId >= boxes.size() || !boxes[info.mVisiblerId]) continue;
    const qz::qzHBZ_AABB& box = *boxes[info.mVisiblerId];
    // Boxes whose bounding sphere reaches in front of the near plane would
    // be clipped by it: they stay visible without a query.
    if (box.mExtent.Length() > direction.Dot(box.mCentre) - nearOffset) continue;
    // Ids are pushed in list order, so both queues ascend when mInfos does; takeResult depends on
    // that. A box the ghost test already missed needs no ghost query but may still need the opaque
    // one.
    if (!ghostMissed(info) && (requested & ofLoader::Ghost)) request.mGhost.push_back(info.mVisiblerId);
    if (requested & ofLoader::Opaque) request.mOpaque.push_back(info.mVisiblerId);
  }
  mRequests.push_back(std::move(request));
}

bool OcclusionQueryValidator::isRequestCamera(const qz::qzOpenGLPassRenderingContext* context) const {
  const qz::qzCamera* camera = context ? context->getCamera() : nullptr;
  return camera && sameCamera(*camera, mRequests.front().mVisibility.mCamera);
}

void OcclusionQueryValidator::beginFrame(qz::qzOpenGLPassRenderingContext* context, std::uint64_t budget) {
  if (mRequests.empty()) return;
  if (!isRequestCamera(context)) {
    mRequests.pop_front();
    return;
  }
  mTestRunning = true;
  mUsed = 0;
  mBudget = budget;
  mTester->beginTests(context);
}

void OcclusionQueryValidator::testKind(qz::qzOpenGLPassRenderingContext* context, int kind) {
  if (!mTestRunning || mRequests.empty()) return;
  std::vector<std::uint32_t>& ids = kind == 1 ? mRequests.front().mOpaque : mRequests.front().mGhost;
  if (ids.empty() || (mBudget != 0 && mUsed >= mBudget)) return;
  // A budget of 0 means no limit, and both kinds draw on the same count. With a budget of 100, 70
  // opaque ids and then 50 ghost ids, the first call sends 70, the second 30, and 20 ghost ids
  // wait for a later frame.
  const std::size_t n = mBudget == 0 ? ids.size() : std::size_t(std::min<std::uint64_t>(ids.size(), mBudget - mUsed));
  // Taken from the tail, so the resize below drops exactly what was sent and the remainder stays
  // sorted.
  mChunk.assign(ids.end() - std::ptrdiff_t(n), ids.end());
  mTester->testVisibility(context, mChunk, kind == 1 ? kOpaqueQuery : kGhostQuery);
  mUsed += n;
  ids.resize(ids.size() - n);
}

void OcclusionQueryValidator::endFrame(qz::qzOpenGLPassRenderingContext* context) {
  if (!mTestRunning) return;
  mTestRunning = false;
  if (mRequests.empty()) return;
  if (isRequestCamera(context)) {
    mTester->endTest(context, mRequests.front().mVisibility.mStamp);
    mResultReady = true;
  } else {
    pluginlog::Line(qz::CRITICAL)
        << "Occlusion query pass detected an inconsistency between start and end of frame camera";
    mRequests.pop_front();
  }
}

std::unique_ptr<ofLoader::Visibility> OcclusionQueryValidator::takeResult() {
  if (!mResultReady) return nullptr;
  mResultReady = false;
  if (mRequests.empty()) return nullptr;
  Request& request = mRequests.front();
  const qz::qzCamera* camera = nullptr;
  qz::Stamp stamp = qz::Stamp::Invalid();
  const std::vector<qz::OcclusionQueryResult>& results = mTester->getResult(camera, stamp);
  if (!camera || !sameCamera(*camera, request.mVisibility.mCamera) || !(stamp == request.mVisibility.mStamp)) {
    pluginlog::Line(qz::CRITICAL) << "Result of occlusion query does not match the request";
    return nullptr;
  }
  std::vector<ofLoader::VisibilityInfo>& infos = request.mVisibility.mInfos;
  std::vector<bool> removed(infos.size(), false);
  bool anyRemoved = false;
  for (const qz::OcclusionQueryResult& result : results) {
    if (result.mSamples != 0) continue;
    ofLoader::VisibilityInfo key;
    key.mVisiblerId = std::uint32_t(result.mBoxIndex);
    // Checked before the lookup, since the narrowed key could otherwise match an unrelated box.
    if (result.mBoxIndex > UINT32_MAX) continue;
    const auto found = std::lower_bound(infos.begin(), infos.end(), key);
    if (found == infos.end() || found->mVisiblerId != key.mVisiblerId) continue;
    // No sample in the opaque query removes the box altogether. No sample in the ghost query sets
    // the ghost-missed bit and keeps the cut bit, unless the first was already set, in which case
    // the box goes too.
    if (ghostMissed(*found) || result.mUserValue == kOpaqueQuery) {
      removed[std::size_t(found - infos.begin())] = true;
      anyRemoved = true;
    } else {
      found->mFlags = ofLoader::VisibilityTestFlags::FromBooleans(true, cutOnly(*found));
    }
  }
  if (anyRemoved) {
    std::vector<std::uint32_t> gone;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < infos.size(); ++i) {
      if (removed[i])
        gone.push_back(infos[i].mVisiblerId);
      else
        infos[kept++] = infos[i];
    }
    infos.resize(kept);
    // Both lists ascend, so the ghost ids still to query drop the removed
    // ones in one sweep.
    std::vector<std::uint32_t>& ghost = request.mGhost;
    std::vector<std::uint32_t> left;
    left.reserve(ghost.size());
    std::set_difference(ghost.begin(), ghost.end(), gone.begin(), gone.end(), std::back_inserter(left));
    ghost.swap(left);
  }
  if (!request.mOpaque.empty() || !request.mGhost.empty()) return nullptr;
  // In a ghost-only test, boxes the ghost query missed leave the list here; otherwise they stay in
  // it, flagged.
  if (request.mVisibility.mTestFlags.isGhostOnly())
    infos.erase(std::remove_if(infos.begin(), infos.end(), ghostMissed), infos.end());
  auto answer = std::make_unique<ofLoader::Visibility>();
  answer->stoleContent(request.mVisibility);
  mRequests.pop_front();
  return answer;
}

void OcclusionQueryValidator::clearRequests() {
  mRequests.clear();
  mResultReady = false;
  mTestRunning = false;
}

} // namespace kv
