#include <LumerisPlugin/OcclusionGLQueryTester.h>

namespace kv {

OcclusionQueryTester::~OcclusionQueryTester() = default;

// The validator bounds the boxes of a frame itself; the object's own limit
// of tests per frame is set out of its way.
OcclusionGLQueryTester::OcclusionGLQueryTester(const qz::qzTestData& boxes)
    : mData(boxes), mQueries(std::uint64_t(1) << 32) {}

OcclusionGLQueryTester::~OcclusionGLQueryTester() { mQueries.unregisterTestData(mData); }

void OcclusionGLQueryTester::beginTests(qz::qzOpenGLPassRenderingContext* context) {
  mData.updateVertexBuffer();
  mQueries.beginTests(context);
}

void OcclusionGLQueryTester::testVisibility(qz::qzOpenGLPassRenderingContext* context,
                                            const std::vector<std::uint32_t>& ids, std::uint64_t kind) {
  const qz::qzOcclusionQueryObject::tBoxRange range(ids.begin(), ids.end());
  mQueries.testVisibility(context, mData, range, kind);
}

void OcclusionGLQueryTester::endTest(qz::qzOpenGLPassRenderingContext* context, const qz::Stamp& stamp) {
  mQueries.endTest(context, stamp);
}

const std::vector<qz::OcclusionQueryResult>& OcclusionGLQueryTester::getResult(const qz::qzCamera*& camera,
                                                                               qz::Stamp& stamp) {
  return mQueries.getResult(&camera, &stamp);
}

void OcclusionGLQueryTester::enableActiveWaitMode(bool on) { mQueries.enableActiveWaitMode(on); }

} // namespace kv
