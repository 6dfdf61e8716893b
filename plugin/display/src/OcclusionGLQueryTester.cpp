/*
 * Tests chosen boxes with occlusion queries. The query object is created at the first beginTests;
 * until then tests are ignored and getResult hands out mNoResults with a null camera and an
 * invalid stamp. A round opens with beginTests, runs the tests by kind and closes with a stamp.
 */
#include <LumerisPlugin/OcclusionGLQueryTester.h>

namespace kv {

OcclusionQueryTester::~OcclusionQueryTester() = default;

OcclusionGLQueryTester::OcclusionGLQueryTester(const qz::qzTestData& boxes) : mData(boxes) {}

OcclusionGLQueryTester::~OcclusionGLQueryTester() {
  if (mQueries) mQueries->unregisterTestData(mData);
}

void OcclusionGLQueryTester::beginTests(qz::qzOpenGLPassRenderingContext* context) {
  if (!mQueries) {
    // Two tests a frame: the opaque and the ghost kind.
    mQueries = std::make_unique<qz::qzOcclusionQueryObject>(2);
    mQueries->enableActiveWaitMode(mActiveWait);
  }
  // Refreshed each round, before the queries start, so that they draw the current boxes.
  mData.updateVertexBuffer();
  mQueries->beginTests(context);
}

void OcclusionGLQueryTester::testVisibility(qz::qzOpenGLPassRenderingContext* context,
                                            const std::vector<std::uint32_t>& ids, std::uint64_t kind) {
  if (!mQueries) return;
  const qz::qzOcclusionQueryObject::tBoxRange range(ids.begin(), ids.end());
  mQueries->testVisibility(context, mData, range, kind);
}

void OcclusionGLQueryTester::endTest(qz::qzOpenGLPassRenderingContext* context, const qz::Stamp& stamp) {
  if (mQueries) mQueries->endTest(context, stamp);
}

const std::vector<qz::OcclusionQueryResult>& OcclusionGLQueryTester::getResult(const qz::qzCamera*& camera,
                                                                               qz::Stamp& stamp) {
  if (!mQueries) {
    camera = nullptr;
    stamp = qz::Stamp::Invalid();
    return mNoResults;
  }
  return mQueries->getResult(&camera, &stamp);
}

void OcclusionGLQueryTester::enableActiveWaitMode(bool on) {
  // Kept even without a query object, for beginTests to apply when it creates one.
  mActiveWait = on;
  if (mQueries) mQueries->enableActiveWaitMode(on);
}

} // namespace kv
