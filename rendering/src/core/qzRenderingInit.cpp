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

// The GPU request builders of buffers, textures and cube textures stay
// registered after termination: unregistering a handler type would drop its
// CPU builders too, and registering again is refused harmlessly.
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
