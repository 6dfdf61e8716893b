#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <LiveGenGraphics/ofVisibility.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace qz {
class qzOpenGLPassRenderingContext;
class qzTestData;
} // namespace qz

namespace kv {

class OcclusionQueryTester;

/// Refines one depth-buffer visibility with occlusion queries of its boxes,
/// a budgeted number per frame, and gives it back without the boxes the
/// queries proved hidden. Per frame: beginFrame, testKind for 1 (opaque) then
/// 2 (ghost), endFrame; takeResult at the next frame's results. At most one
/// request is queued. Owns its tester; the boxes' test data is the
/// manager's and outlives it. Render thread only.
class LUMERISPLUGIN_EXPORT OcclusionQueryValidator {
public:
  OcclusionQueryValidator(const qz::qzTestData& boxes, std::unique_ptr<OcclusionQueryTester> tester);
  virtual ~OcclusionQueryValidator();
  OcclusionQueryValidator(const OcclusionQueryValidator&) = delete;
  OcclusionQueryValidator& operator=(const OcclusionQueryValidator&) = delete;

  /// Replaces any request by one over the visibility (its content taken
  /// when steal is set), unless it lacks a requested test or is empty.
  void submit(ofLoader::Visibility& visibility, bool steal, ofLoader::VisibilityTestFlags requested);
  /// budget: the most boxes queried this frame, 0 for no limit.
  void beginFrame(qz::qzOpenGLPassRenderingContext* context, std::uint64_t budget);
  /// kind 1 opaque, 2 ghost.
  void testKind(qz::qzOpenGLPassRenderingContext* context, int kind);
  void endFrame(qz::qzOpenGLPassRenderingContext* context);
  bool hasResult() const { return mResultReady; }
  bool isPending() const { return !mRequests.empty(); }
  /// The refined visibility once every box of the request was queried,
  /// otherwise null.
  std::unique_ptr<ofLoader::Visibility> takeResult();
  void clearRequests();
  OcclusionQueryTester& editTester() { return *mTester; }

private:
  struct Request {
    ofLoader::Visibility mVisibility;
    std::vector<std::uint32_t> mOpaque;
    std::vector<std::uint32_t> mGhost;
  };
  /// True when the context camera is strictly equal to the front request's.
  bool isRequestCamera(const qz::qzOpenGLPassRenderingContext* context) const;

  const qz::qzTestData& mBoxes;
  std::unique_ptr<OcclusionQueryTester> mTester;
  std::deque<Request> mRequests;
  std::vector<std::uint32_t> mChunk;
  std::uint64_t mBudget = 0;
  std::uint64_t mUsed = 0;
  bool mTestRunning = false;
  bool mResultReady = false;
};

} // namespace kv
