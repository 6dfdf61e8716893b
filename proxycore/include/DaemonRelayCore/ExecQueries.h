#pragma once

#include <DaemonRelayCore/DaemonRelayCoreExport.h>
#include <DaemonRelayCore/GroupOfQueries.h>

#include <qzSystem/qzVariant.h>

#include <cstdint>
#include <list>
#include <string>

namespace qz {
class ConcurrentPool;
}
namespace qz::pg {
struct qzPostgreConnectionParameters;
}

namespace kv::deployment {

/// Runs the groups at the same time on the pool's workers, each group on a
/// new connection of its own, and blocks until all have run. True when every
/// statement succeeded: `groups` is then emptied, the run's milliseconds are
/// added to `elapsedMs`, and report[label] (made a map when it is not one)
/// gets each group's milliseconds under its name and the run's under "time".
/// False after a "Sql error : " line: the groups and `elapsedMs` stay as
/// they were and the report keeps the groups before the first failed one.
/// Touches `groups` and `report` only on the calling thread.
DAEMONRELAYCORE_EXPORT bool ExecQueries(const qz::pg::qzPostgreConnectionParameters& parameters,
                                        std::list<GroupOfQueries>& groups, const std::string& label,
                                        std::int64_t& elapsedMs,
                                        qz::qzVariant::qzVariantMapImpl& report,
                                        qz::ConcurrentPool& pool);

} // namespace kv::deployment
