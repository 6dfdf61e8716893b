#pragma once

#include <qzRendering/qzOpenGLPass.h>
#include <qzRendering/qzRenderingExport.h>

#include <string>
#include <vector>

namespace qz {

class qzLight;

/// One light of the scene and whether it lights something the camera sees.
struct qzVisibleLight {
  qzLight* mLight = nullptr;
  bool mVisible = false;
};
/// The pipeline variable "VisibleLights" (type text "qzVisibleLights").
using qzVisibleLights = std::vector<qzVisibleLight>;

/// Lists the scene's lights and marks those whose volume meets the camera's
/// view frustum, without any depth test; publishes the list as
/// "VisibleLights". The optional "LightPassType" ("int") chooses the test:
/// 0 (or none) the plain frustum test, 1 the test bounded by the light's
/// bounding geometry, 2 a bounding-sphere pre-test then the plain test; any
/// other value marks no light visible. The scene is walked again only when
/// its root reports a change (dirty bits 0x22), the list is empty or the
/// rendering context holds another root, so the
/// light pointers stay the same between such changes. Lights switched off,
/// of type 0, ignored or null are listed but never visible; ignored nodes
/// hide their whole subtree. Render thread only.
class QZRENDERING_EXPORT qzLightVisibilityPass : public qzOpenGLPass {
public:
  explicit qzLightVisibilityPass(const std::string& name);
  ~qzLightVisibilityPass() override;

  std::string getStats() const override { return mStats; }
  void run() override;
  const qzVisibleLights& getVisibleLights() const { return mVisibleLights; }

protected:
  static bool shouldSendLight(const qzLight* light);
  void inOutVariableResolution(qzGenericPassPipelineCompileContext* context) override;

private:
  std::string mStats;
  qzVisibleLights mVisibleLights;
  int* mLightPassType = nullptr;
  /// The root the list was made from; compared only, never dereferenced.
  const void* mListedRoot = nullptr;
};

} // namespace qz
