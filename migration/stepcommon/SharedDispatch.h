#pragma once

namespace kv::migration {
class MigrationContext;
class MigrationModuleInterface;
} // namespace kv::migration

// What the steps from data version 3.0 on do alike in their dispatch over
// the data groups.

namespace kv::migration::steps {

/// Server builds are not migrated from 3.0 on (only packages are): logs the
/// three CRITICAL lines that ask the operator to export them, and answers
/// false.
bool refuseServerBuilds();


/// The assets' design document "global" of the run's project stamped with
/// the step's produced "KV_ASSET_DB" when it holds an accepted one; true
/// untouched at the produced one. CRITICAL "MigrationStep_2_2_to_2_3::
/// migrateAssetDesignCouchDb Could not update document _assets/global
/// unexpected version" otherwise, "MigrationStep_2_2_to_2_3::
/// setProjectDocumentVersionVersion fail to put document _assets/global " +
/// the error when the write fails (the texts operators know, the same for
/// every step); a document that cannot be read fails without a line. Runs
/// on the step's thread over a connection of its own.
bool stampAssetDesign(const MigrationModuleInterface& step, const MigrationContext& context);

} // namespace kv::migration::steps
