#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <qzRendering/qzOcclusionQueryObject.h>
#include <qzSystem/qzStamp.h>

#include <cstdint>
#include <vector>

namespace qz {
class qzCamera;
class qzOpenGLPassRenderingContext;
} // namespace qz

namespace kv {

/// Hardware occlusion queries of chosen visibler boxes as the query
/// validator drives them: per frame beginTests, testVisibility, endTest;
/// results, with the camera and stamp of their frame, a frame later.
/// OcclusionGLQueryTester runs them on the card; the display's tests put a
/// double in its place. Render thread only.
class LUMERISPLUGIN_EXPORT OcclusionQueryTester {
public:
  virtual ~OcclusionQueryTester();

  virtual void beginTests(qz::qzOpenGLPassRenderingContext* context) = 0;
  /// Queries the boxes of the ids (ascending), the results carrying kind as
  /// their user value.
  virtual void testVisibility(qz::qzOpenGLPassRenderingContext* context, const std::vector<std::uint32_t>& ids,
                              std::uint64_t kind) = 0;
  virtual void endTest(qz::qzOpenGLPassRenderingContext* context, const qz::Stamp& stamp) = 0;
  /// The delivered results; camera (may be set to null) and stamp receive
  /// those of their frame.
  virtual const std::vector<qz::OcclusionQueryResult>& getResult(const qz::qzCamera*& camera, qz::Stamp& stamp) = 0;
  /// On: waits for results instead of skipping those not yet available.
  virtual void enableActiveWaitMode(bool on) = 0;
};

} // namespace kv
