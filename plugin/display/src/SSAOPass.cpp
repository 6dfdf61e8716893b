/*
 * Extends the base ambient occlusion pass with the visual state table as an extra lighting source,
 * read by its own shader. The source appended at setup is found again at fetch time by being last
 * in the list.
 */
#include <LumerisPlugin/SSAOPass.h>

#include <LiveGenGraphics/ofVisualStateTable.h>

#include <qzRendering/qzGPUTextureBuffer.h>

namespace kv::client::FX {

SSAOPass::SSAOPass(const std::string& name, of::ofVisualStateTable* table, bool screenshot)
    : qz::FX::SSAOPass(name, screenshot), mTable(table), mScreenshot(screenshot) {
  setSSAOShaderName("kvSSAO");
}

SSAOPass::~SSAOPass() = default;

void SSAOPass::initLightingData(std::vector<qz::LightingDataSource>& sources) {
  qz::FX::SSAOPass::initLightingData(sources);
  qz::LightingDataSource states;
  states.mDescriptors = {{"OtfStateTable", "r"}};
  sources.push_back(states);
}

void SSAOPass::fetchLightingDataTextures(std::vector<qz::LightingDataSource>& sources) {
  qz::FX::SSAOPass::fetchLightingDataTextures(sources);
  if (sources.empty()) return;
  // Relies on the base class adding nothing behind the entry appended in initLightingData. Without
  // a table the id and size are 0.
  qz::LightingDataSource& states = sources.back();
  const qz::qzGPUTextureBuffer* buffer = mTable ? &mTable->getGPUBuffer() : nullptr;
  states.mTextureId = buffer ? buffer->getGPUTexId() : 0;
  states.mWidth = buffer ? buffer->getGPUTexWidth() : 0;
  states.mHeight = buffer ? buffer->getGPUTexHeight() : 0;
}

} // namespace kv::client::FX
