#pragma once

#include <qzSystem/qzVersionRecord.h>

namespace ScriptMigration {

/// The version of the script migration library: 3.2.18.237 of June 2026.
struct Version : qz::impl::VersionRecord<3, 2, 18, 237, 2026, 6> {};

} // namespace ScriptMigration
