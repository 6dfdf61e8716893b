/*
 * Provides the definitions of the plug-in's version record, whose numbers are the template
 * arguments.
 */
#include <LumerisPlugin/LumerisPluginVersion.h>

namespace LumerisPlugin {
using tRecord = qz::impl::VersionRecord<3, 2, 18, 237, 2026, 6>;
QZ_VERSION_RECORD_DEFINITIONS(tRecord)
} // namespace LumerisPlugin
