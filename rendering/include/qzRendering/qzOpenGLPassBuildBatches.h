#pragma once

#include <qzRendering/qzOpenGLPass.h>
#include <qzRendering/qzRenderingExport.h>
#include <qzRendering/qzRenderingSetBuilderInterface.h>

#include <string>

namespace qz {

/// Publishes the depth pre-pass's batches as "GBufferEarlyZBatches"
/// ("qzBatchContexts") from "VisibleSet" ("qzVisibleSet*"), while the
/// pipeline's "enableEarlyZCulling" ("bool") is true; turning it false
/// deletes the batch objects. Without its inputs a frame has no batch.
class QZRENDERING_EXPORT qzOpenGLPassBuildEarlyZPassBatches : public qzOpenGLPass {
public:
  explicit qzOpenGLPassBuildEarlyZPassBatches(const std::string& name);
  ~qzOpenGLPassBuildEarlyZPassBatches() override;

  void run() override;
  const qzEarlyZBufferSetBuilder& getBuilder() const { return mBuilder; }

protected:
  void inOutVariableResolution(qzGenericPassPipelineCompileContext* context) override;

private:
  bool* mEnableEarlyZ = nullptr;
  qzEarlyZBufferSetBuilder mBuilder;
  qzRenderingSetBuilderInterface::tVisibleSet* mVisibleSet = nullptr;
};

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
  const qzFillLightingGBufferSetBuilder& getBuilder() const { return mBuilder; }

protected:
  void inOutVariableResolution(qzGenericPassPipelineCompileContext* context) override;

private:
  qzFillLightingGBufferSetBuilder mBuilder;
  qzRenderingSetBuilderInterface::tVisibleSet* mVisibleSet = nullptr;
};

} // namespace qz
