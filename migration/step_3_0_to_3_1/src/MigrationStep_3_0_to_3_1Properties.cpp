// A package's build properties, one row per property up to 3.0, rewritten
// as the single JSON document the streamed-geometry reader expects from 3.1.

#include "MigrationStep_3_0_to_3_1.h"

#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationParameters.h>
#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>
#include <qzSystem/qzVariantListImpl.h>

using kv::migration::MigrationContext;

namespace {

// Every row as a JSON string but the two boxes, which are JSON texts.
constexpr const char* kReadRows =
    "SELECT (jsonb_object(array_agg(property_name), array_agg(property_value))\t|| "
    "jsonb_build_object( 'limitaabb', COALESCE((SELECT property_value::jsonb FROM "
    "\"ZeRirAro\".\"BuildProperties\" WHERE property_name = 'limitaabb'), '[]'::jsonb),\t"
    "'fullaabb', COALESCE((SELECT property_value::jsonb FROM \"ZeRirAro\".\"BuildProperties\" "
    "WHERE property_name = 'fullaabb'), '[]'::jsonb)))::json\tFROM "
    "\"ZeRirAro\".\"BuildProperties\"\tWHERE NOT(property_name = ANY(ARRAY['limitaabb', "
    "'fullaabb']));";

// Creating the table destroys the old rows, so this text may run only once they have been read. An
// insert that leaves id out gets 1, and a second such insert is refused by UNIQUE, which keeps the
// document single.
constexpr const char* kNewTable =
    "DROP TABLE IF EXISTS \"ZeRirAro\".\"BuildProperties\";CREATE TABLE "
    "\"ZeRirAro\".\"BuildProperties\" (id INT4 UNIQUE DEFAULT 1 CHECK(id = 1), jsondata JSON NOT "
    "NULL);";

} // namespace

// Reads, drops, recreates and inserts on one locked connection, in that order; the map carries the
// properties across the drop. Each step returns false on failure, and the steps after it do not
// run.
bool MigrationStep_3_0_to_3_1::migrateBuildProperties(const MigrationContext& context) const {
  const kv::migration::MigrationParameters& parameters = context.getParameters();
  qz::pg::qzPostgreConnectionLocker locker(context.editPgConnectionPool(),
                                           parameters.mPgParameters,
                                           qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  if (!locker.isConnectionValid()) return false;
  qz::qzVariant::qzVariantMapImpl properties;
  {
    // The query and its result end with this block, before the table they read from is dropped.
    qz::pg::qzPostgreSynchronousGenericQuery read(locker, 1);
    if (!read.execSynchronous(kReadRows)) return false;
    const qz::pg::qzPostgreResult& result = read.getResult();
    // The aggregate has no GROUP BY, so it gives one row even when no property matches; the
    // conversion of that single cell is what fills the map.
    if (result.getRowCount() != 1 || result.getColumnCount() != 1 ||
        !result.getValueAsJson(0, 0, properties))
      return false;
  }
  qz::pg::qzPostgreSynchronousGenericQuery create(locker, 1);
  if (!create.execSynchronous(kNewTable)) return false;
  // These assignments come after the read so that they win over old rows of the same name. They
  // store numbers, where the values taken from rows are JSON strings.
  properties["xformtolerancerotation"] = qz::qzVariant(0.0);
  properties["xformtolerancetranslation"] = qz::qzVariant(0.0);
  qz::qzVariant::qzVariantListImpl tags;
  tags.push_back(qz::qzVariant(parameters.mProjectDbName));
  properties["tags"] = qz::qzVariant(std::move(tags));
  // Replaces the build version read from the rows; 7.0 is the version the 3.1 to 3.2 step starts
  // from.
  properties["buildversion"] = qz::qzVariant("7.0");
  return insertBuildProperties(locker, properties);
}

// Leaves id to its default of 1. The && chain stops at the first failure, so nothing is executed
// with an unbound $1.
bool MigrationStep_3_0_to_3_1::insertBuildProperties(
    qz::pg::qzPostgreConnectionLocker& connection,
    const qz::qzVariant::qzVariantMapImpl& properties) {
  qz::pg::qzPostgreSynchronousBinaryQuery insert(connection, 1);
  return insert.setStatement(
             "INSERT INTO \"ZeRirAro\".\"BuildProperties\" (jsondata) VALUES($1::json);",
             {qz::pg::PG_JSON}, false) &&
         insert.setParameterValueAsJson(1, properties) && insert.exec();
}
