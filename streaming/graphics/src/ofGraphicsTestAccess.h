#pragma once

// What the tests reach inside the library: the instancing path the geometry
// managers take and the kind of visual-state updater Create makes, so that
// every path is run whatever the renderer and the processor offer.

#include <LiveGenGraphics/LiveGenGraphicsExport.h>
#include <LiveGenGraphics/ofVisualStateTableBufferUpdater.h>

namespace of::impl {

/// The next geometry managers find hardware instancing unsupported (the
/// batch path), whatever the renderer offers.
LIVEGENGRAPHICS_EXPORT void ForceHardwareInstancingUnsupported(bool unsupported);

class VisualStateUpdaterAccess {
public:
  /// The kind ofVisualStateTableBufferUpdaterInterface::Create makes from
  /// now on; -1 goes back to the processor's choice.
  static void ForceKind(int kind) { ofVisualStateTableBufferUpdaterInterface::ForceKind(kind); }
};

} // namespace of::impl
