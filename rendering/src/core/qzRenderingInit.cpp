#include <qzRendering/qzGPURequests.h>
#include <qzRendering/qzRenderingInit.h>
#include <qzRendering/qzRenderingVersion.h>
#include <qzRendering/qzShaderMetadata.h>

#include <qzSystem/qzLibInitCounter.h>

namespace qzRendering {

namespace {
using Record = qz::impl::VersionRecord<3, 0, 0, 30, 2026, 6>;
}

QZ_VERSION_RECORD_DEFINITIONS(Record)

} // namespace qzRendering

namespace qz {

const char* const kComputePositionShaderName = "computePosition";
const char* const kTextureSamplingFunctionName = "texture";

namespace {
impl::LibInitCounter& counter() {
  static impl::LibInitCounter sCounter("rendering", true);
  return sCounter;
}
} // namespace

// The GPU request builders of buffers, textures and cube textures join the
// CPU ones that the scene graph's start registered (it must run first). They
// stay after this termination: unregistering a handler type drops both
// sides, which the scene graph's termination does.
void initializeQzRendering() {
  if (!counter().incrementInitCounter()) return;
  qzShaderMetadata::RegisterFactory();
  RegisterGPURequestBuilders();
}

void terminateQzRendering() {
  if (!counter().decrementInitCounter()) return;
  qzShaderMetadata::UnRegisterFactory();
}

} // namespace qz
