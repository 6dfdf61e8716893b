#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <LumerisPlugin/OcclusionManagerPass.h>

#include <functional>
#include <string>

namespace kv {

/// Runs one kind of the manager's visibility test against the G-buffer's
/// depth ("GBUFFER_DEPTH") as it stands after that kind's fill; the frame
/// has no test of the kind when the depth texture is missing.
/// GL thread only, inside the engine's draw.
class LUMERISPLUGIN_EXPORT OcclusionTestPass : public OcclusionManagerPass {
public:
  /// kind 1 opaque, 2 ghost; the values the test writes for visible and
  /// cut-only boxes.
  OcclusionTestPass(const std::string& name, int kind, int visibleValue, int cutValue);
  ~OcclusionTestPass() override;
  OcclusionTestPass(const OcclusionTestPass&) = delete;
  OcclusionTestPass& operator=(const OcclusionTestPass&) = delete;

  /// Asked at each run: true when nothing drew into the depth since the
  /// frame's previous test (that test's depth pyramid then serves again).
  /// Whoever assembles the pipeline knows which passes lie between; without
  /// it the pyramid is built at every test. The answer must not be true
  /// for a depth that changed: boxes would be tested against the old one.
  void setSameDepthTest(std::function<bool()> test) { mSameDepth = std::move(test); }

  void run() override;

private:
  std::function<bool()> mSameDepth;
  const int mKind;
  const int mVisibleValue;
  const int mCutValue;
};

} // namespace kv
