#pragma once

#include "JsonFormVersionReaders.h"

#include <MigrationEngine/MigrationModuleInterface.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <string>

namespace qz::pg {
class qzPostgreConnectionLocker;
}

/// The step from data version 3.0 to 3.1: the versions it accepts and
/// produces, the readers of the stored data in its 3.1 form, the patches of
/// the directory and proxy-administration databases, the assets' design
/// document, and unpacked packages: build properties as one JSON document,
/// "data.cdb" at project version 7.0, an empty dynamic low-definition file.
/// Server builds are refused: they reach 3.1 only exported as packages.
///
/// Used by one migration run at a time, on the run's thread; the object
/// holds its two version sets and its readers, fixed from construction on.
/// Operations answer false on any failure, with a CRITICAL line where said.
class MigrationStep_3_0_to_3_1 final : public kv::migration::MigrationModuleInterface {
public:
  MigrationStep_3_0_to_3_1();
  ~MigrationStep_3_0_to_3_1() override;

  const kv::migration::VersionDescriptor& getTargetVersion() const override;
  const kv::migration::VersionMultiContainer& getSourceVersions() const override;
  /// Clears `current` and fills it with what the group's stored data holds.
  bool getCurrentVersion(kv::migration::MigrationManager::DataGroup group,
                         kv::migration::MigrationContext& context,
                         kv::migration::VersionDescriptor& current) override;
  /// True for projects (nothing to do); false for server builds, with the
  /// three CRITICAL lines that ask for their export, and for the groups that
  /// are none of this step's.
  bool migrate(kv::migration::MigrationManager::DataGroup group,
               kv::migration::MigrationContext& context) override;

  const kv::migration::steps::JsonFormVersionReaders& readers() const { return mReaders; }

  /// The assets' design document "global" stamped with the produced
  /// "KV_ASSET_DB" when it holds an accepted one; true untouched at the
  /// produced one. CRITICAL "MigrationStep_2_2_to_2_3::migrateAssetDesignCouchDb
  /// Could not update document _assets/global unexpected version" otherwise,
  /// "MigrationStep_2_2_to_2_3::setProjectDocumentVersionVersion fail to put
  /// document _assets/global " + the error when the write fails (the texts
  /// operators know); a document that cannot be read fails without a line.
  bool migrateAssetDesignCouchDb(const kv::migration::MigrationContext& context) const;

  /// An unpacked package from 3.0 to 3.1, in this order, stopping at the
  /// first failure: build properties, "data.cdb" rewritten and renamed over
  /// the old one (on a failed rename both files stay, with a CRITICAL line),
  /// the instance classes, the dynamic low-definition file. A failure after
  /// the properties leaves what was done.
  bool migrateParcelaDirectory(const kv::migration::MigrationContext& context) const;

  /// The package's build properties, one row per property, rewritten as the
  /// table's single JSON document: every property as its text, "limitaabb"
  /// and "fullaabb" as JSON ([] when absent), both transformation
  /// tolerances 0.0, "tags" the project's name alone, "buildversion" "7.0".
  /// Nothing is changed when the rows cannot be read as one document; a
  /// failed insertion leaves the new table empty.
  bool migrateBuildProperties(const kv::migration::MigrationContext& context) const;
  /// Inserts the document as the properties table's single row.
  static bool insertBuildProperties(qz::pg::qzPostgreConnectionLocker& connection,
                                    const qz::qzVariant::qzVariantMapImpl& properties);

  /// Writes `outputUtf8`, a pack of version 3 at the produced project
  /// version, from `inputUtf8`, a pack of version 3 at 6.0: documents in
  /// reading order, the two dropped ones left out, the four versioned ones
  /// stamped, the default settings given the dynamic low-definition
  /// profiles unless they hold some; documents that name no "com.3davavi:"
  /// copied byte for byte. CRITICAL "Invalid dump version", "Invalid project
  /// db version", "Missing or invalid 'settings' in
  /// 'com.3davavi:defaultsettings' document" and the rewriter's lines. The
  /// caller owns both files and removes the output after a failure.
  bool migrateCouchDbDump(const std::string& inputUtf8, const std::string& outputUtf8) const;

  /// The instance classes of the package's build database computed from its
  /// instance graph and the part-instance tables rebuilt with them (columns
  /// instanceclassid and instancemdid), their constraints and their
  /// thirteen indexes (made in parallel). CRITICAL "Failed to retrieve
  /// instance graph : ", "Failed to upload class ids : " + the error,
  /// "Failed to upload class ids (upload)." or "(indices)." after a failed
  /// phase; WARNING "The instance graph seems to be empty." (the upload
  /// still runs); INFO "Metadata db uploaded in " + the duration and the
  /// phases' timings as JSON. Nothing is undone after a failure.
  static bool ReuploadInstances(const kv::migration::MigrationContext& context);

  /// "DynamicLowDef.bin.compressed" in the package's folder, replaced: the
  /// empty group list (version 1, no group) through a compressor of the
  /// build's "compressionlevel" (level 5). False without a line when the
  /// level cannot be read; CRITICAL "GenerateDynamicLowdef : Failed to
  /// create compressor device" for a level that names no compressor (no
  /// file made), "GenerateDynamicLowdef : Failed to create " + path,
  /// "GenerateDynamicLowdef : Failed to initialize compressor",
  /// "GenerateDynamicLowdef : Fail to finalize compressor",
  /// "GenerateDynamicLowdef : Failed to write " + path when the bytes do not
  /// reach the file.
  static bool GenerateDynamicLowdef(const kv::migration::MigrationContext& context);

private:
  kv::migration::VersionDescriptor mTargetVersions;
  kv::migration::VersionMultiContainer mSourceVersions;
  kv::migration::steps::JsonFormVersionReaders mReaders;
};
