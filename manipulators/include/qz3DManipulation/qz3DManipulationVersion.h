#pragma once

#include <qzSystem/qzVersionRecord.h>

namespace qz3DManipulation {

/// The version of the manipulator library: 3.0.0.30 of June 2026.
struct Version : qz::impl::VersionRecord<3, 0, 0, 30, 2026, 6> {};

} // namespace qz3DManipulation
