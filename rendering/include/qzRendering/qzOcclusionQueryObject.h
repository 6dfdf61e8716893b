#pragma once

#include <qzRendering/qzRenderingExport.h>
#include <qzRendering/qzTestData.h>

#include <qzSceneGraph/qzPointer.h>

#include <qzSystem/qzStamp.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace qz {

class qzCamera;
class qzGLRenderer;
class qzOpenGLPassRenderingContext;
class qzVertexBuffer;

/// One GL query object: idle, capturing (between begin and end) or pending
/// (ended, its result obtainable). Movable, not copyable; deletes the query
/// it owns. Needs a current context.
class QZRENDERING_EXPORT qzOcclusionQuery {
public:
  enum State : std::uint8_t { IDLE = 0, CAPTURING = 1, PENDING = 2 };

  qzOcclusionQuery();
  ~qzOcclusionQuery();
  qzOcclusionQuery(qzOcclusionQuery&& other) noexcept;
  qzOcclusionQuery& operator=(qzOcclusionQuery&& other) noexcept;
  qzOcclusionQuery(const qzOcclusionQuery&) = delete;
  qzOcclusionQuery& operator=(const qzOcclusionQuery&) = delete;

  /// True when the implementation counts samples for the target.
  static bool IsSupportedByHardware(std::uint32_t target);
  void beginCapture(std::uint32_t target);
  void endCapture(std::uint32_t target);
  bool isCapturing() const { return mState == CAPTURING; }
  bool isPending() const { return mState == PENDING; }
  bool isResultAvailable() const;
  /// Waits for the card; -1 and false unless pending. Stays pending.
  bool getOrWaitForResult(int& result) const;
  std::uint32_t getQueryId() const { return mQueryId; }

private:
  std::uint32_t mQueryId = 0;
  std::uint8_t mState : 4;
  std::uint8_t mOwned : 1;
};

/// The triangles of a list of boxes, 36 vertices per box in list order.
class QZRENDERING_EXPORT BakedAABB_VBO {
public:
  explicit BakedAABB_VBO(const std::vector<qzHBZ_AABB*>& boxes);
  ~BakedAABB_VBO();
  BakedAABB_VBO(const BakedAABB_VBO&) = delete;
  BakedAABB_VBO& operator=(const BakedAABB_VBO&) = delete;

  void enableVBuffer(qzGLRenderer* renderer);
  void disableVBuffer(qzGLRenderer* renderer);
  void renderAABB(std::uint32_t index);
  std::uint32_t getBoxCount() const { return mBoxCount; }
  qzVertexBuffer* getVertexBuffer() const { return mBuffer.get(); }

private:
  qzPointer<qzVertexBuffer> mBuffer;
  std::uint32_t mBoxCount;
};

/// A qzTestData whose static boxes are tested by queries, with their baked
/// triangles (owned). The test data must outlive it.
class QZRENDERING_EXPORT qzOcclusionQueriesTestData {
public:
  explicit qzOcclusionQueriesTestData(const qzTestData& base);
  ~qzOcclusionQueriesTestData();
  qzOcclusionQueriesTestData(const qzOcclusionQueriesTestData&) = delete;
  qzOcclusionQueriesTestData& operator=(const qzOcclusionQueriesTestData&) = delete;

  const qzTestData& getBaseData() const { return *mBase; }
  const BakedAABB_VBO* getOcclusionQueryVBO() const { return mBaked.get(); }
  /// Bakes the static boxes again while their change flag is set.
  void updateVertexBuffer();

private:
  friend class qzOcclusionQueryObject;
  const qzTestData* mBase;
  std::unique_ptr<BakedAABB_VBO> mBaked;
};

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
