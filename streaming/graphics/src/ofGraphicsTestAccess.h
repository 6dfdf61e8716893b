#pragma once

// What the tests reach inside the library: the instancing path the geometry
// managers take and the kind of visual-state updater Create makes, so that
// every path is run whatever the renderer and the processor offer.

namespace of::impl {

/// The next geometry managers find hardware instancing unsupported (the
/// batch path), whatever the renderer offers.
void ForceHardwareInstancingUnsupported(bool unsupported);

/// The kind ofVisualStateTableBufferUpdaterInterface::Create makes from now
/// on; -1 (or a kind that does not exist) goes back to the processor's
/// choice.
void ForceVisualStateUpdaterKind(int kind);

class VisualStateUpdaterAccess {
public:
  static void ForceKind(int kind) { ForceVisualStateUpdaterKind(kind); }
};

} // namespace of::impl
