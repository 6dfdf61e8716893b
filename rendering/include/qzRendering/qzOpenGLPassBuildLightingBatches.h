/*
 * Wraps one set builder, held by value, as a render pass. The switches are forwarded straight to
 * that builder and the pass keeps no copy of them, so the builder is the single place where they
 * live.
 */
#pragma once

#include <qzRendering/qzFillLightingGBufferSetBuilder.h>
#include <qzRendering/qzOpenGLPass.h>
#include <qzRendering/qzRenderingExport.h>
#include <qzRendering/qzRenderingSetBuilderInterface.h>

#include <string>

namespace qz {

/// Publishes the opaque and transparent batches by shader identifier as
/// "GBufferBatches" and "TransparentBufferBatches" ("qzBatchContexts") from
/// "VisibleSet", every frame.
class QZRENDERING_EXPORT qzOpenGLPassBuildLightingBatches : public qzOpenGLPass {
public:
  explicit qzOpenGLPassBuildLightingBatches(const std::string& name);
  ~qzOpenGLPassBuildLightingBatches() override;

  void run() override;
  void noPassShader(bool on) { mBuilder.setNoPassShader(on); }
  void setByPassRenderableState(bool on) { mBuilder.setByPassRenderableState(on); }
  void setPassShaderName(const std::string& name) { mBuilder.setPassShaderName(name); }
  // The reference points into the pass itself and is valid only while the pass lives.
  const qzFillLightingGBufferSetBuilder& getBuilder() const { return mBuilder; }

protected:
  void inOutVariableResolution(qzGenericPassPipelineCompileContext* context) override;

private:
  qzFillLightingGBufferSetBuilder mBuilder;
  // Null until set, so readers must allow for an unresolved pass.
  qzRenderingSetBuilderInterface::tVisibleSet* mVisibleSet = nullptr;
};

} // namespace qz
