#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>

#include <qzSceneGraph/qzGenericPass.h>

#include <string>

namespace qz {

class qzSoftwareRenderingContext;

/// The base of the software passes: it keeps the software context that the
/// pipeline hands over before each run (null for any other kind).
class QZSOFTWARERENDERER_EXPORT qzSoftwareRendererPass : public qzGenericPass {
public:
  explicit qzSoftwareRendererPass(const std::string& name);
  ~qzSoftwareRendererPass() override;

  void setCurrentContext(qzGenericRenderingContext* context) override;
  qzSoftwareRenderingContext* getCurrentContext() const { return context; }

protected:
  void inOutVariableResolution(qzGenericPassPipelineCompileContext*) override {}

  qzSoftwareRenderingContext* context = nullptr;
};

} // namespace qz
