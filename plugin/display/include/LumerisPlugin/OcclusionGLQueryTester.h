#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <LumerisPlugin/OcclusionQueryTester.h>
#include <qzRendering/qzOcclusionQueriesTestData.h>
#include <qzRendering/qzOcclusionQueryObject.h>

#include <memory>
#include <vector>

namespace qz {
class qzTestData;
}

namespace kv {

/// Occlusion queries on the card: a qzOcclusionQueryObject over the static
/// boxes of a test data that must outlive it, made at the first frame's
/// tests (it asks the card what it supports, so it needs the context that
/// the manager's creation may not have). Render thread only.
class LUMERISPLUGIN_EXPORT OcclusionGLQueryTester : public OcclusionQueryTester {
public:
  explicit OcclusionGLQueryTester(const qz::qzTestData& boxes);
  ~OcclusionGLQueryTester() override;
  OcclusionGLQueryTester(const OcclusionGLQueryTester&) = delete;
  OcclusionGLQueryTester& operator=(const OcclusionGLQueryTester&) = delete;

  void beginTests(qz::qzOpenGLPassRenderingContext* context) override;
  void testVisibility(qz::qzOpenGLPassRenderingContext* context, const std::vector<std::uint32_t>& ids,
                      std::uint64_t kind) override;
  void endTest(qz::qzOpenGLPassRenderingContext* context, const qz::Stamp& stamp) override;
  const std::vector<qz::OcclusionQueryResult>& getResult(const qz::qzCamera*& camera, qz::Stamp& stamp) override;
  void enableActiveWaitMode(bool on) override;

private:
  qz::qzOcclusionQueriesTestData mData;
  std::unique_ptr<qz::qzOcclusionQueryObject> mQueries;
  const std::vector<qz::OcclusionQueryResult> mNoResults;
  bool mActiveWait = false;
};

} // namespace kv
