#pragma once

#include <qzRendering/qzEarlyZBufferSetBuilder.h>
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

} // namespace qz
