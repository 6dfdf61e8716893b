#pragma once

// The migration of a generation or static project that the steps from 2.1
// on share: the maintenance mark on the status document, the generation
// database's script, the removal of the search indexes, a timestamp for
// every document that lacks one, then the new version of the project
// documents, the status document last. It runs on the step's thread; the
// timestamps are written by the workers of a document updater, which it
// waits for. Failures answer false with a CRITICAL line.

#include <MigrationEngine/Version.h>
#include <MigrationEngine/VersionDescriptor.h>

#include <cstdint>
#include <string>

namespace qz::http {
class HttpConnection;
}

namespace kv::migration {
class MigrationContext;
class MigrationModuleInterface;
} // namespace kv::migration

namespace kv::migration::steps {

/// What tells one step's project migration from another's.
struct ProjectStepTraits {
  /// The class name that starts the step's log lines.
  const char* mStepName;
  /// The script resource run on the generation database when its
  /// "KV_PROJECT_PG_GENERATION_DB" version is, in absolute values,
  /// mGenerationMajor.mGenerationMinor.
  const char* mGenerationScript;
  std::int32_t mGenerationMajor;
  std::int32_t mGenerationMinor;
};

/// Migrates the project of the context whose versions `versions` were read
/// (with "KV_PROJECT_PG_GENERATION_DB" when `generation`). A project at the
/// step's target version goes through every stage without changing a
/// version; one left marked by a stopped run is taken up again.
bool migrateProjectDocuments(const MigrationModuleInterface& step, const ProjectStepTraits& traits,
                             const MigrationContext& context, const VersionDescriptor& versions,
                             bool generation);

/// Writes `version` as signed text into the "version" of project document
/// `id` when it holds one of the step's source versions; true without a
/// change when it holds the target version or does not exist (404). The PUT
/// keeps the revision just read: a document changed meanwhile is refused.
bool setProjectDocumentVersion(const MigrationModuleInterface& step, const char* stepName,
                               const Version& version, qz::http::HttpConnection& connection,
                               const MigrationContext& context, const std::string& id);

} // namespace kv::migration::steps
