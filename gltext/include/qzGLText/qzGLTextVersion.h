#pragma once

#include <qzSystem/qzVersionRecord.h>

namespace qzGLText {

/// The version of the text library: 3.0.0.30 of June 2026.
struct Version : qz::impl::VersionRecord<3, 0, 0, 30, 2026, 6> {};

} // namespace qzGLText
