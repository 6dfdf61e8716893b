#pragma once

#include <qzSystem/qzVersionRecord.h>

namespace JsonQtKit {

/// The version of the Qt JSON library, the same as JsonKit's: 3.0.0.30 of
/// June 2026.
struct Version : qz::impl::VersionRecord<3, 0, 0, 30, 2026, 6> {};

} // namespace JsonQtKit
