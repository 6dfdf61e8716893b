#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <qzRendering/TextureReference.h>
#include <Wm4/Vector2.h>

#include <cstdint>

namespace qz {
class qzCamera;
class qzOpenGLPassRenderingContext;
} // namespace qz

namespace kv {

/// The hierarchical depth-buffer test of the visibler boxes as the
/// occlusion manager drives it: one frame's tests, their read-back one frame
/// later. OcclusionGLDepthTester runs it on the card; the display's tests put
/// a double in its place. Render thread only.
class LUMERISPLUGIN_EXPORT OcclusionDepthTester {
public:
  virtual ~OcclusionDepthTester();

  /// Prepares the next frame's tests.
  virtual void beginTests(qz::qzOpenGLPassRenderingContext* context) = 0;
  /// Tests every box against the depth: visibleValue where a box is visible,
  /// cutValue where cut planes alone reach it; results of one frame add up.
  /// A visibleValue of 0 tests nothing (the pyramid is still built).
  /// sameDepth: nothing drew into the depth since the frame's previous test,
  /// whose pyramid may then serve again.
  virtual void testVisibility(int visibleValue, int cutValue, qz::TextureReference depth,
                              qz::qzOpenGLPassRenderingContext* context, bool sameDepth) = 0;
  /// Starts the read-back of the frame's results.
  virtual void endTest(qz::qzOpenGLPassRenderingContext* context) = 0;
  /// The previous frame's results: box i's byte at data[i * stride], count
  /// boxes; false (data null) when nothing was read back. The camera and
  /// viewport of those tests are written in any case.
  virtual bool getResult(const std::uint8_t*& data, int& count, int& stride, qz::qzCamera& camera,
                         Wm4::Vector2<unsigned>& viewport) = 0;
  /// True, once, when the boxes changed after the results' tests were made.
  virtual bool discardResults() = 0;
  /// Uploads the boxes again after they changed.
  virtual void updateBoxes() = 0;
};

} // namespace kv
