#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <LumerisPlugin/OcclusionDepthTester.h>
#include <qzRendering/qzHBZOcclusion.h>

namespace qz {
class qzTestData;
}

namespace kv {

/// The depth-buffer test on the card: a qzHBZOcclusion over the static
/// boxes of a test data that must outlive it. Render thread only.
class LUMERISPLUGIN_EXPORT OcclusionGLDepthTester : public OcclusionDepthTester {
public:
  explicit OcclusionGLDepthTester(const qz::qzTestData& boxes);
  ~OcclusionGLDepthTester() override;
  OcclusionGLDepthTester(const OcclusionGLDepthTester&) = delete;
  OcclusionGLDepthTester& operator=(const OcclusionGLDepthTester&) = delete;

  void beginTests(qz::qzOpenGLPassRenderingContext* context) override;
  void testVisibility(int visibleValue, int cutValue, qz::TextureReference depth,
                      qz::qzOpenGLPassRenderingContext* context, bool sameDepth) override;
  void endTest(qz::qzOpenGLPassRenderingContext* context) override;
  bool getResult(const std::uint8_t*& data, int& count, int& stride, qz::qzCamera& camera,
                 Wm4::Vector2<unsigned>& viewport) override;
  bool discardResults() override;
  void updateBoxes() override;

private:
  qz::qzHBZOcclusion mTester;
  qz::qzHBZTestData mData;
};

} // namespace kv
