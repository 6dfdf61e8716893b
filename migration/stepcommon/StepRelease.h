#pragma once

#include <qzSystem/qzVersionRecord.h>

namespace kv::migration::steps {

/// The software release every step module of this tree reports in its
/// Version record: 3.2.18.237 of June 2026.
using StepReleaseRecord = qz::impl::VersionRecord<3, 2, 18, 237, 2026, 6>;

} // namespace kv::migration::steps
