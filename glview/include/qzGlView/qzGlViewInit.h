#pragma once

#include <qzGlView/qzGlViewExport.h>

#include <qzSystem/qzVariantMapImpl.h>

namespace qz {

/// The library's life cycle, counted: the first initialisation registers the
/// camera-frame value type and initialises the OpenCL probe (and registers
/// the library's Qt resources again when a last termination had removed
/// them); the last termination removes the resources, releases the loading
/// animation's frames and finalises the probe. Call after the system, scene
/// graph and rendering libraries are initialised, on the GUI thread.
QZGLVIEW_EXPORT void initializeQzGlView();
QZGLVIEW_EXPORT void terminateQzGlView();

/// Fills the hardware report in place: the system part (the flag goes to it
/// unchanged), then "OpenGL" (of the context current on this thread; empty
/// values without one) and "Vulkan" as MAPs, each kept and written into when
/// already a MAP, replaced by an empty MAP otherwise, then "OpenCL" (a LIST
/// of devices, or UNKNOWN when the probe library is not initialised or finds
/// no runtime), replaced whole. Never fails as a whole.
QZGLVIEW_EXPORT void GenerateHardwareReport(qzVariant::qzVariantMapImpl& report, bool flag);

} // namespace qz
