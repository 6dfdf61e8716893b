#pragma once

// The frame the steps share for a server build: its database and its folder
// "builds/<build id>" under the run's data folder. It runs on the step's
// thread; failures answer false with a CRITICAL line unless said.

#include <MigrationEngine/VersionDescriptor.h>

#include <functional>
#include <string>

namespace qz::pg {
struct qzPostgreConnectionParameters;
}

namespace kv::migration {
class MigrationContext;
class MigrationModuleInterface;
} // namespace kv::migration

namespace kv::migration::steps {

/// What a step does to a build between its maintenance mark and its final
/// version: `database` is the build database, `folder` the build folder,
/// `fromSource` false when the build already holds the target version.
using BuildMigrationWork = std::function<bool(
    const qz::pg::qzPostgreConnectionParameters& database, const std::string& folder,
    bool fromSource)>;

/// Migrates the build of the context whose versions `versions` were read:
/// false without a line when its "KV_PROJECT_DB" is neither a source nor the
/// target version; else "buildversion" marked in maintenance ("Fail to set
/// build in maintenance"), the folder checked ("Invalid build folder " +
/// folder, the mark kept), `work`, the target version stamped ("Fail to set
/// final build version") and the folder's dump written anew. Every stamp
/// regenerates the database comment.
bool migrateServerBuild(const MigrationModuleInterface& step, const MigrationContext& context,
                        const VersionDescriptor& versions, const BuildMigrationWork& work);

} // namespace kv::migration::steps
