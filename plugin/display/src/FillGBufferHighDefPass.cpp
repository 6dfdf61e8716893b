/*
 * Extends the high-definition fill pass with an output variable that other passes can resolve and
 * with a listener told of every batch of drawn instances.
 */
#include <LumerisPlugin/FillGBufferHighDefPass.h>

#include <LumerisPlugin/ScreenshotOcclusionResultsPass.h>

#include <qzSceneGraph/qzGenericPassPipeline.h>

namespace kv::client {

FillGBufferHighDefPass::FillGBufferHighDefPass(const std::string& name, of::ofGeometryManager& manager,
                                               of::ofVisualStateTable& table,
                                               kv::ScreenshotOcclusionResultsPass* listener)
    : of::ofFillGBufferHighDefPass(name, manager, table, false), mListener(listener) {}

FillGBufferHighDefPass::~FillGBufferHighDefPass() = default;

void FillGBufferHighDefPass::inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) {
  of::ofFillGBufferHighDefPass::inOutVariableResolution(context);
  // The pipeline is given the member's address, so the pass must outlive the uses of this
  // variable.
  qz::qzGenericPassPipeline::DeclareOutputVariable("IsRenderableOTFItems", "bool", &mRenderable, context);
}

void FillGBufferHighDefPass::onDrawInstances(const std::uint32_t* ids, std::uint32_t count, bool loadingError) {
  // The base handles the batch first; the listener, which may be null, then gets the same
  // arguments, including the loading error.
  of::ofFillGBufferHighDefPass::onDrawInstances(ids, count, loadingError);
  if (mListener) mListener->onDrawInstances(ids, count, loadingError);
}

} // namespace kv::client
