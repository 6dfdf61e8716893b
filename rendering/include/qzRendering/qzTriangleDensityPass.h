#pragma once

#include <qzRendering/qzOpenGLPass.h>
#include <qzRendering/qzRenderingExport.h>

#include <string>
#include <vector>

namespace qz {

class qzRenderableSpatial;
class qzShader;

/// Shows overdraw: clears the bound target to black and draws every item of
/// "VisibleSet" (a required input, "qzVisibleSet*") additively with the
/// program "TriangleDensity", each covering fragment adding one unit (1/16),
/// without depth test. Until the program exists nothing is drawn and no GL
/// state changes; it is looked up again each frame. Render thread only.
class QZRENDERING_EXPORT qzTriangleDensityPass : public qzOpenGLPass {
public:
  explicit qzTriangleDensityPass(const std::string& name);

  void run() override;
  void inOutVariableResolution(qzGenericPassPipelineCompileContext* context) override;

private:
  qzShader* mShader = nullptr;
  const std::vector<qzRenderableSpatial*>* mVisibleSet = nullptr;
};

} // namespace qz
