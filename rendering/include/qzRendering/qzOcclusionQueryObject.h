#pragma once

#include <qzRendering/qzRenderingExport.h>
#include <qzRendering/qzOcclusionQueriesTestData.h>

#include <qzSystem/qzStamp.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace qz {

class qzCamera;
class qzOpenGLPassRenderingContext;

/// One box tested: samples 1 or 0 (any-samples queries), -1 when the query
/// gave nothing, 0 when its test data went before the result was read.
struct OcclusionQueryResult {
  qzOcclusionQueriesTestData* mTestData = nullptr;
  std::uint64_t mBoxIndex = 0;
  std::uint64_t mUserValue = 0;
  std::int32_t mSamples = 0;
  std::uint64_t mTestIndex = 0;
};

/// Tests chosen static boxes with GPU occlusion queries against the
/// G-buffer's depth ("GBUFFER_DEPTH"), up to a number of tests per frame,
/// and delivers each box's samples a frame later with the camera and stamp
/// of its test. Per frame: beginTests, testVisibility (up to the tests per
/// frame), endTest; results come with the next beginTests or getResult. All
/// tests of a frame must use the camera of its beginTests. Box indices at
/// or past the static box count are skipped. The test data are not owned;
/// unregister one before it goes. Render thread only; collecting waits for
/// the card.
class QZRENDERING_EXPORT qzOcclusionQueryObject {
public:
  using tBoxRange = std::pair<std::vector<std::uint32_t>::const_iterator, std::vector<std::uint32_t>::const_iterator>;
  struct TestEntry {
    qzOcclusionQueriesTestData& mTestData;
    const tBoxRange& mRange;
  };

  /// 0 tests per frame is taken as 1.
  explicit qzOcclusionQueryObject(std::uint64_t testsPerFrame);
  ~qzOcclusionQueryObject();
  qzOcclusionQueryObject(const qzOcclusionQueryObject&) = delete;
  qzOcclusionQueryObject& operator=(const qzOcclusionQueryObject&) = delete;

  void beginTests(qzOpenGLPassRenderingContext* context);
  void testVisibility(qzOpenGLPassRenderingContext* context, const std::vector<TestEntry>& entries,
                      std::uint64_t userValue);
  void testVisibility(qzOpenGLPassRenderingContext* context, qzOcclusionQueriesTestData& data, const tBoxRange& range,
                      std::uint64_t userValue);
  void endTest(qzOpenGLPassRenderingContext* context, const Stamp& stamp);
  /// The delivered results; camera and stamp (either may be null) receive
  /// theirs.
  const std::vector<OcclusionQueryResult>& getResult(const qzCamera** camera, Stamp* stamp);
  void unregisterTestData(qzOcclusionQueriesTestData& data);
  void enableActiveWaitMode(bool on);
  bool isActiveWaitModeEnable() const;
  std::uint32_t getQueryTarget() const;

private:
  struct Private;
  void collectResults();
  std::unique_ptr<Private> mPrivate;
};

} // namespace qz
