#pragma once

// The library's two compiled resource bundles (state icons, GLSL sources),
// registered when the library is loaded.

namespace kal::impl {

/// Registers the state icons again (a bundle registered twice stays one).
void RegisterStateIcons();
/// Unregisters both bundles (at the end of a normal run; their release at
/// unload then finds nothing).
void UnregisterResources();

} // namespace kal::impl
