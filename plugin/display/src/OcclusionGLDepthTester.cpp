/*
 * Runs box tests against a depth texture through mTester, with mData registered there for as long
 * as this object lives. A round goes beginTests, testVisibility for each kind, then endTest, and
 * getResult reads back what has arrived.
 */
#include <LumerisPlugin/OcclusionGLDepthTester.h>

namespace kv {

OcclusionDepthTester::~OcclusionDepthTester() = default;

// mData is built from mTester's result width, so mTester has to be declared before it in the
// class.
OcclusionGLDepthTester::OcclusionGLDepthTester(const qz::qzTestData& boxes)
    : mData(boxes, mTester.getResultsWidth()) {
  mTester.registerHBZTestData(&mData);
}

OcclusionGLDepthTester::~OcclusionGLDepthTester() { mTester.unregisterHBZTestData(&mData); }

void OcclusionGLDepthTester::beginTests(qz::qzOpenGLPassRenderingContext* context) { mTester.beginTests(context); }

void OcclusionGLDepthTester::testVisibility(int visibleValue, int cutValue, qz::TextureReference depth,
                                            qz::qzOpenGLPassRenderingContext* context, bool sameDepth) {
  std::vector<qz::qzHBZOcclusion::DataToTest> tests;
  // With a visible value of 0 the tester is still called, but with an empty list.
  if (visibleValue != 0) tests.emplace_back(visibleValue, cutValue, &mData);
  mTester.testVisibility(tests, depth, context, sameDepth);
}

void OcclusionGLDepthTester::endTest(qz::qzOpenGLPassRenderingContext* context) { mTester.endTest(context); }

bool OcclusionGLDepthTester::getResult(const std::uint8_t*& data, int& count, int& stride, qz::qzCamera& camera,
                                       Wm4::Vector2<unsigned>& viewport) {
  // Cleared first, so a call that delivers nothing is recognised by the null pointer.
  data = nullptr;
  count = stride = 0;
  mTester.getResult(data, count, stride, &camera, &viewport);
  return data != nullptr;
}

bool OcclusionGLDepthTester::discardResults() { return mData.discardResults(); }

void OcclusionGLDepthTester::updateBoxes() { mData.updateVertexBuffer(); }

} // namespace kv
