#include <qzGlView/qzCameraFrame.h>
#include <qzGlView/qzGlViewInit.h>
#include <qzGlView/qzLoaderWidget.h>

#include <qzOpenCL/qzCLConfiguration.h>
#include <qzOpenCL/qzOpenCL.h>
#include <qzRendering/qzGLConfiguration.h>
#include <qzRendering/qzVulkanConfiguration.h>
#include <qzSystem/qzLibInitCounter.h>
#include <qzSystem/qzSystemUtils.h>

#include <QtGlobal>

// The resource functions of the compiled-in resource file live in the
// global namespace.
static void registerResources() { Q_INIT_RESOURCE(qzGlView); }
static void unregisterResources() { Q_CLEANUP_RESOURCE(qzGlView); }

namespace qz {

namespace {
qz::impl::LibInitCounter sCounter("glview", true);
// The resources are registered when the library is loaded.
bool sResourcesRegistered = true;

// The section's MAP: an existing MAP is kept as it is, anything else becomes
// an empty one.
qzVariant::qzVariantMapImpl& section(qzVariant::qzVariantMapImpl& report, const char* key) {
  qzVariant& entry = report[key];
  if (entry.getType() != qzVariant::MAP) entry.setType(qzVariant::MAP);
  return entry.editMap();
}
} // namespace

void initializeQzGlView() {
  if (!sCounter.incrementInitCounter()) return;
  // A last termination removed them: without this, a later start-up in the
  // same process would find no loader frames nor images.
  if (!sResourcesRegistered) {
    registerResources();
    sResourcesRegistered = true;
  }
  qzCameraFrame::Register();
  opencl::initializeOpenCLLibrary();
}

void terminateQzGlView() {
  if (!sCounter.decrementInitCounter()) return;
  if (sResourcesRegistered) {
    unregisterResources();
    sResourcesRegistered = false;
  }
  LoaderWidget::TerminateLoaderWidgets();
  opencl::finalizeOpenCLLibrary();
}

void GenerateHardwareReport(qzVariant::qzVariantMapImpl& report, bool flag) {
  qzSystemUtils::GenerateHardwareReport(report, flag);
  qzGLConfiguration gl;
  gl.initializeGLConfiguration();
  gl.toVariantMap(section(report, "OpenGL"));
  qzVulkanConfiguration::GetVulkanConfiguration(section(report, "Vulkan"));
  const opencl::qzCLConfiguration cl;
  cl.toVariant(report["OpenCL"]);
}

} // namespace qz
