#pragma once

#include <qzSystem/qzVersionRecord.h>

namespace LumerisHubTray {

/// The hub's version, shown in its windows and compared with what the
/// directory server accepts.
struct Version : qz::impl::VersionRecord<3, 2, 18, 237, 2026, 6> {};

} // namespace LumerisHubTray
