#include <LumerisPlugin/FillGBufferHighDefPass.h>

namespace kv::client {

FillGBufferHighDefPass::FillGBufferHighDefPass(const std::string& name, of::ofGeometryManager& manager,
                                               of::ofVisualStateTable& table,
                                               kv::ScreenshotOcclusionResultsPass* listener)
    : of::ofFillGBufferHighDefPass(name, manager, table, false), mListener(listener) {}

FillGBufferHighDefPass::~FillGBufferHighDefPass() = default;

} // namespace kv::client
