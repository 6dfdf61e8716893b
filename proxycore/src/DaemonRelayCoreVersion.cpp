#include <DaemonRelayCore/DaemonRelayCoreVersion.h>

namespace DaemonRelayCore {

using Record = qz::impl::VersionRecord<3, 2, 18, 237, 2026, 6>;
QZ_VERSION_RECORD_DEFINITIONS(Record)

} // namespace DaemonRelayCore
