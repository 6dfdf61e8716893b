#pragma once

namespace qz::impl {

/// Gives the ten named lane masks their values; called by the library's
/// first initialisation, on the main thread.
void FillSSELaneMasks();

} // namespace qz::impl
