#pragma once

#include "JsonFormVersionReaders.h"

#include <MigrationEngine/MigrationModuleInterface.h>

#include <string>
#include <vector>

/// The step from data version 3.1 to 3.2, the current one: the versions it
/// accepts and produces, the readers of the stored data in its 3.1 form, the
/// directory patch to 8.0, the assets' design document, and unpacked
/// packages ("data.cdb" at project version 8.0, then the build database
/// with its configured link hierarchy groups, oriented boxes and leaf
/// counts). Proxy administration databases and projects need nothing;
/// server builds are refused (they reach 3.1 only exported as packages).
///
/// Used by one migration run at a time, on the run's thread; the object
/// holds its two version sets and its readers, fixed from construction on.
/// Operations answer false on any failure, with a CRITICAL line where said.
class MigrationStep_3_1_to_3_2 final : public kv::migration::MigrationModuleInterface {
public:
  MigrationStep_3_1_to_3_2();
  ~MigrationStep_3_1_to_3_2() override;

  const kv::migration::VersionDescriptor& getTargetVersion() const override;
  const kv::migration::VersionMultiContainer& getSourceVersions() const override;
  /// Clears `current` and fills it with what the group's stored data holds.
  bool getCurrentVersion(kv::migration::MigrationManager::DataGroup group,
                         kv::migration::MigrationContext& context,
                         kv::migration::VersionDescriptor& current) override;
  /// True without work for proxies and projects; false for server builds,
  /// with the three CRITICAL lines that ask for their export, and for the
  /// groups that are none of this step's.
  bool migrate(kv::migration::MigrationManager::DataGroup group,
               kv::migration::MigrationContext& context) override;

  const kv::migration::steps::JsonFormVersionReaders& readers() const { return mReaders; }

  /// An unpacked package from 3.1 to 3.2: "data.cdb" rewritten and renamed
  /// over the old one (on a failed rename both files stay, with a CRITICAL
  /// line), then the build database. A failure of the database leaves the
  /// rewritten "data.cdb".
  bool migrateParcelaDirectory(const kv::migration::MigrationContext& context) const;

  /// Writes `outputUtf8`, a pack of version 3 at the produced project
  /// version, from `inputUtf8`, a pack of version 3 at 7.0: every document
  /// in reading order, the four versioned configuration documents stamped,
  /// documents that mention neither a quoted "com.3davavi:..." id nor the
  /// quoted type "linkmetadata" copied byte for byte. Appends to
  /// `unconfiguredLinkIds` the ids of the link documents that have no
  /// "effectivity" key, in reading order. CRITICAL "Invalid cdb dump
  /// version", "Invalid project db version", "Json parsing error", "id is
  /// missing", "Json streaming error" and the rewriter's lines. The caller
  /// owns both files and removes the output after a failure.
  bool migrateCouchDbDump(const std::string& inputUtf8, const std::string& outputUtf8,
                          std::vector<std::string>& unconfiguredLinkIds) const;

  /// The package's build database from build version 7.0 to 8.0, the
  /// unconfigured links taken out of its link hierarchy groups; one
  /// transaction, so a failure changes nothing. CRITICAL "Fail to retrieve
  /// pg_build_db_data.sql", "Could not open postgres connection " + the
  /// lock's error, "Fail to upload configured linkmdid list " + the
  /// server's error, "Fail to apply sql patch " + the server's detailed
  /// error as JSON.
  static bool migratePostgresData(const kv::migration::MigrationContext& context,
                                  const std::vector<std::string>& unconfiguredLinkIds);

private:
  kv::migration::VersionDescriptor mTargetVersions;
  kv::migration::VersionMultiContainer mSourceVersions;
  kv::migration::steps::JsonFormVersionReaders mReaders;
};
