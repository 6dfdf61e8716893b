// The instance classes of a package's build database: computed from its
// instance graph, uploaded, and the part-instance tables rebuilt with them,
// their constraints and their indexes.

#include "MigrationStep_3_0_to_3_1.h"

#include "CopyPayload.h"
#include "InstanceClasses.h"
#include "SqlQueryGroups.h"
#include "StepLog.h"

#include <JsonKit/Json2Variant.h>
#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationParameters.h>
#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>

using kv::migration::step30::ExecQueries;
using kv::migration::step30::GroupOfQueries;
using kv::migration::step30::InstanceClasses;
using kv::migration::step30::SqlFunctor;
using kv::migration::step30::SqlQuerie;
using kv::migration::steps::Log;

namespace {

// The column order is the one ReadInstanceGraph() reads by index. A transformation belongs to a
// link inside the parent's part, so the parent node is joined first to learn its part id. Both
// joins are outer ones: a root has no parent row but must still appear, with a null
// transformation. An instance is a leaf when its leaf range holds just itself: 7 with range 7 to 7
// is one, node 12 with range 7 to 7 is not. The sort gives the (depth, parent id) order that
// InstanceClasses searches.
constexpr const char* kInstanceGraph =
    "SELECT pi.instanceid, pi.parentid, pi.partid, pi.depth, pix.xform, "
    "(pi.subleafmin=pi.subleafmax) AND (pi.subleafmin=pi.instanceid) FROM "
    "\"Metadata\".\"PartInstances\" AS pi LEFT JOIN \"Metadata\".\"PartInstancesNodes\" AS ppi "
    "ON ppi.instanceid = pi.parentid LEFT JOIN \"Metadata\".\"PartsChildsXform\" AS pix ON "
    "(ppi.partid, pi.linkid) = (pix.partid, pix.linkid) ORDER BY (pi.depth, pi.parentid);";

// Checks the renumbering bounds of the rebuilt tables, moves the temporary
// tables' rows into them and puts back their constraints, the bounds
// written into the constraints as numbers.
constexpr const char* kReuploadFunction = R"SQL(DROP FUNCTION IF EXISTS "Metadata".migration_tmp_reuploadinstances();
CREATE FUNCTION "Metadata".migration_tmp_reuploadinstances() RETURNS boolean AS $$
DECLARE
  leafmin int4; leafmax int4; nodemin int4; nodemax int4;
  firstnode int4; shift int4; lastnode int4; geommax int4;
BEGIN
  SELECT min(instanceid), max(instanceid) INTO leafmin, leafmax FROM "PartInstancesLeavesTmp";
  SELECT min(instanceid), max(instanceid) INTO nodemin, nodemax FROM "PartInstancesNodesTmp";
  IF leafmin IS NULL OR leafmax IS NULL OR nodemin IS NULL OR nodemax IS NULL
     OR leafmin <> 1 OR leafmax >= nodemin OR nodemin <= 0 THEN
    RAISE EXCEPTION 'Instance ids seems to be invalid %,%,%,%', leafmin, leafmax, nodemin, nodemax;
  END IF;
  firstnode := leafmax + 1;
  shift := nodemin - firstnode;
  IF shift IS NULL OR shift < 0 THEN
    RAISE EXCEPTION 'Error while renumbering % %', nodemin, firstnode;
  END IF;
  lastnode := nodemax - shift;
  SELECT COALESCE(max(geom_id), 0) INTO geommax FROM "ZeRirAro"."Geometries";
  CREATE TABLE "Metadata"."PartInstancesLeaves" (hdtrlcount int4 DEFAULT 0) INHERITS ("Metadata"."PartInstances");
  CREATE TABLE "Metadata"."PartInstancesNodes" () INHERITS ("Metadata"."PartInstances");
  INSERT INTO "Metadata"."PartInstancesLeaves" SELECT * FROM "PartInstancesLeavesTmp";
  INSERT INTO "Metadata"."PartInstancesNodes" SELECT * FROM "PartInstancesNodesTmp";
  ALTER TABLE "Metadata"."PartInstancesLeaves" ADD CONSTRAINT "PartInstancesLeaves_instanceid_pkey" PRIMARY KEY (instanceid);
  ALTER TABLE "Metadata"."PartInstancesNodes" ADD CONSTRAINT "PartInstancesNodes_instanceid_pkey" PRIMARY KEY (instanceid);
  ALTER TABLE "Metadata"."PartInstancesLeaves" ADD CONSTRAINT "PartInstancesLeaves_instanceid_unique" UNIQUE (instanceid);
  ALTER TABLE "Metadata"."PartInstancesNodes" ADD CONSTRAINT "PartInstancesNodes_instanceid_unique" UNIQUE (instanceid);
  ALTER TABLE "Metadata"."PartInstancesLeaves" ADD CONSTRAINT "PartInstancesLeaves_parentid_linkid_check" UNIQUE (parentid, linkid);
  ALTER TABLE "Metadata"."PartInstancesNodes" ADD CONSTRAINT "PartInstancesNodes_parentid_linkid_check" UNIQUE (parentid, linkid);
  EXECUTE format('ALTER TABLE "Metadata"."PartInstances" ADD CONSTRAINT "PartInstances_parentid_check" CHECK (parentid = 0 OR parentid BETWEEN %s AND %s)', firstnode, lastnode);
  EXECUTE format('ALTER TABLE "Metadata"."PartInstancesLeaves" ADD CONSTRAINT "PartInstancesLeaves_geominstanceid_check" CHECK (geometryinstanceid <= %s)', geommax);
  ALTER TABLE "Metadata"."PartInstancesNodes" ADD CONSTRAINT "PartInstancesNodes_geominstanceid_check" CHECK (geometryinstanceid = 0);
  EXECUTE format('ALTER TABLE "Metadata"."PartInstancesLeaves" ADD CONSTRAINT "PartInstancesLeaves_instanceid_check" CHECK (instanceid BETWEEN 1 AND %s)', leafmax);
  EXECUTE format('ALTER TABLE "Metadata"."PartInstancesNodes" ADD CONSTRAINT "PartInstancesNodes_instanceid_check" CHECK (instanceid BETWEEN %s AND %s)', firstnode, lastnode);
  RETURN true;
END;
$$ LANGUAGE plpgsql;)SQL";

// One index, described once for both its removal and its creation. The method text is pasted after
// USING, so it carries the access method together with its column or expression.
struct IndexDefinition {
  const char* mName;
  const char* mTable;
  const char* mMethod;
};

// The names are used unquoted in both DROP and CREATE, so PostgreSQL folds them to lower case the
// same way each time. The '[]' bounds make the leaf ranges closed: 3 to 5 covers 3, 4 and 5, and a
// leaf's own range 7 to 7 still holds 7, where the default half-open form would be empty.
constexpr IndexDefinition kIndexes[] = {
    {"Instancesleaves_subleaves_idx", "PartInstancesLeaves",
     "gist(int4range(subleafmin, subleafmax, '[]'))"},
    {"Instancesleaves_instanceidgist_idx", "PartInstancesLeaves",
     "gist(instanceid kv_gist_range_int4_opclass)"},
    {"Instancesleaves_geometryinstanceid_idx_gist", "PartInstancesLeaves",
     "gist(geometryinstanceid kv_gist_range_int4_opclass)"},
    {"Instancesleaves_parentid_idx", "PartInstancesLeaves", "btree (parentid)"},
    {"Instancesnodes_parentid_idx", "PartInstancesNodes", "btree (parentid)"},
    {"Instancesleaves_partid_idx", "PartInstancesLeaves", "btree (partid)"},
    {"Instancesnodes_partid_idx", "PartInstancesNodes", "btree (partid)"},
    {"Instancesleaves_linkid_idx", "PartInstancesLeaves", "btree (linkid)"},
    {"Instancesnodes_linkid_idx", "PartInstancesNodes", "btree (linkid)"},
    {"Instancesnodes_subleaves_idx", "PartInstancesNodes",
     "gist(int4range(subleafmin, subleafmax, '[]'))"},
    {"Instancesleaves_classid_idx", "PartInstancesLeaves", "btree (instanceclassid)"},
    {"Instancesnodes_classid_idx", "PartInstancesNodes", "btree (instanceclassid)"},
    {"Instancesleaves_geometryinstanceid_idx", "PartInstancesLeaves",
     "btree (geometryinstanceid)"},
};

// The structure changes before the data move: the indexes go (they are
// made again once the tables are full), the parent check goes, the class
// columns come.
std::string StructureStatement() {
  // The new columns are added to the parent table and reach the leaf and node tables by
  // inheritance. They have to start out nullable because the tables still hold rows without a
  // class; the NOT NULL on instanceclassid follows at the end of the row move.
  std::string sql;
  for (const IndexDefinition& index : kIndexes)
    sql += std::string("DROP INDEX IF EXISTS \"Metadata\".") + index.mName + ";";
  return sql +
         "ALTER TABLE \"Metadata\".\"PartInstances\" DROP CONSTRAINT IF EXISTS "
         "\"PartInstances_parentid_check\";ALTER TABLE \"Metadata\".\"PartInstances\" ADD COLUMN "
         "instanceclassid integer, ADD COLUMN instancemdid integer;";
}

// A temporary table exists only in the session that made it, so the copy into it and the row move
// that joins it must run on the same connection.
constexpr const char* kClassIdTable =
    "DROP TABLE IF EXISTS tmp_classids;CREATE TEMPORARY TABLE tmp_classids (partinstanceid INT4, "
    "partinstanceclassid INT4);";
// Binary COPY matches fields by position and does not convert types. The two int4 columns
// therefore have to agree with the pairs that InstanceClasses::compute() writes, instance id first
// and class id second.
constexpr const char* kClassIdCopy = "COPY tmp_classids FROM STDIN WITH BINARY;";

// The order matters. The rows go into temporary tables first, because the real leaf and node
// tables are then dropped and made again by the function. The temporary tables copy the parent's
// columns after the class columns were added, so the function can use SELECT * by position, with
// hdtrlcount last for leaves. The inner joins carry over only instances that have a class id.
// Leaves get 0 as instancemdid, while nodes are given no value for it. NOT NULL on the class comes
// last, once the old rows are gone.
constexpr const char* kMoveRows =
    "DROP TABLE IF EXISTS \"PartInstancesTmp\" CASCADE;DROP TABLE IF EXISTS "
    "\"PartInstancesLeavesTmp\";DROP TABLE IF EXISTS \"PartInstancesNodesTmp\";"
    "CREATE TEMPORARY TABLE \"PartInstancesTmp\" (LIKE \"Metadata\".\"PartInstances\" INCLUDING "
    "DEFAULTS);CREATE TEMPORARY TABLE \"PartInstancesLeavesTmp\" (hdtrlcount int4 DEFAULT 0) "
    "INHERITS (\"PartInstancesTmp\");CREATE TEMPORARY TABLE \"PartInstancesNodesTmp\" () INHERITS "
    "(\"PartInstancesTmp\");"
    "INSERT INTO \"PartInstancesLeavesTmp\" (instanceid, parentid, partid, subleafmin, subleafmax, "
    "depth, statusbitfield, linkid, geometryinstanceid, instanceclassid, instancemdid, hdtrlcount) "
    "SELECT pi.instanceid, pi.parentid, pi.partid, pi.subleafmin, pi.subleafmax, pi.depth, "
    "pi.statusbitfield, pi.linkid, pi.geometryinstanceid, c.partinstanceclassid, 0, pi.hdtrlcount "
    "FROM \"Metadata\".\"PartInstancesLeaves\" AS pi INNER JOIN tmp_classids AS c ON "
    "c.partinstanceid = pi.instanceid;"
    "INSERT INTO \"PartInstancesNodesTmp\" (instanceid, parentid, partid, subleafmin, subleafmax, "
    "depth, statusbitfield, linkid, geometryinstanceid, instanceclassid) SELECT pi.instanceid, "
    "pi.parentid, pi.partid, pi.subleafmin, pi.subleafmax, pi.depth, pi.statusbitfield, pi.linkid, "
    "pi.geometryinstanceid, c.partinstanceclassid FROM \"Metadata\".\"PartInstancesNodes\" AS pi "
    "INNER JOIN tmp_classids AS c ON c.partinstanceid = pi.instanceid;"
    "TRUNCATE TABLE ONLY \"Metadata\".\"PartInstances\";"
    "DROP TABLE IF EXISTS \"Metadata\".\"PartInstancesLeaves\" CASCADE;"
    "DROP TABLE IF EXISTS \"Metadata\".\"PartInstancesNodes\" CASCADE;"
    "SELECT \"Metadata\".migration_tmp_reuploadinstances();"
    "DROP FUNCTION \"Metadata\".migration_tmp_reuploadinstances();"
    "ALTER TABLE \"Metadata\".\"PartInstances\" ALTER COLUMN instanceclassid SET NOT NULL;";

// Fills one record per row, in the order of the query. On failure it logs the reason itself, so
// the caller only has to return.
bool ReadInstanceGraph(qz::pg::qzPostgreConnectionLocker& locker,
                       std::vector<InstanceClasses::Record>& records) {
  qz::pg::qzPostgreSynchronousBinaryQuery query(locker, 1);
  if (!query.execSynchronous(kInstanceGraph)) {
    Log(qz::CRITICAL) << "Failed to retrieve instance graph : " << query.getLastErrorMsg();
    return false;
  }
  const qz::pg::qzPostgreResult& result = query.getResult();
  const int rows = result.getRowCount();
  // Tested before the cast below, which would turn a negative count into a huge size.
  if (rows < 0) {
    Log(qz::CRITICAL) << "The instance graph query result is invalid.";
    return false;
  }
  records.resize(static_cast<std::size_t>(rows));
  for (int row = 0; row < rows; ++row) {
    InstanceClasses::Record& record = records[static_cast<std::size_t>(row)];
    record.mInstanceId = result.getValueAsInt32(row, 0);
    record.mParentId = result.getValueAsInt32(row, 1);
    record.mPartId = result.getValueAsInt32(row, 2);
    // The column is a signed 16-bit value, so -1 becomes 65535. The server sorted it first and the
    // record now sorts last, which is the case the InstanceClasses constructor sorts again for.
    record.mDepth = static_cast<std::uint16_t>(result.getValueAsInt16(row, 3));
    // A null leaves the vector empty, and DecodeTransformation() reads an empty one as the
    // identity.
    if (!result.isValueNull(row, 4)) result.getValueAsBytea(row, 4, record.mXform);
    record.mLeaf = result.getValueAsBool(row, 5);
  }
  return true;
}

} // namespace

// Runs in four stages: read the graph and compute the classes in memory, create the helper
// function, move the rows, then build the indexes. Nothing in the database changes until the
// classes are complete, so a graph that cannot be read or walked leaves it as it was.
bool MigrationStep_3_0_to_3_1::ReuploadInstances(const kv::migration::MigrationContext& context) {
  const qz::pg::qzPostgreConnectionParameters& database = context.getParameters().mPgParameters;
  qz::pg::qzPostgreConnectionLocker locker(context.editPgConnectionPool(), database,
                                           qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  if (!locker.isConnectionValid()) {
    Log(qz::CRITICAL) << "Failed to retrieve instance graph : " << locker.getLastError();
    return false;
  }
  std::vector<InstanceClasses::Record> records;
  if (!ReadInstanceGraph(locker, records)) return false;

  kv::migration::steps::CopyPayload classIds(2);
  if (records.empty()) {
    // The upload still goes ahead with no class ids. The temporary tables then stay empty, their
    // lowest and highest ids are null, and the helper function raises its exception about invalid
    // instance ids.
    Log(qz::WARNING) << "The instance graph seems to be empty.";
  } else {
    // The records move into this object, and the vector outside must not be read afterwards.
    InstanceClasses classes(std::move(records));
    if (!classes.compute(classIds)) {
      // This points into the records that classes owns, so the message has to be written before
      // that object goes out of scope.
      const InstanceClasses::Record& twice = *classes.repeated();
      Log(qz::CRITICAL) << "Failed to compute instance classes : instance " << twice.mInstanceId
                        << " under parent " << twice.mParentId << " at depth " << twice.mDepth
                        << " is reached twice (node ids repeat in the instance graph)";
      return false;
    }
    // A visited instance either opens a class or counts as a reuse, so ten visited instances with
    // four reuses make six classes.
    Log(qz::DEBUG) << "Elements : " << classes.recordCount()
                   << ", classes : " << classes.recordCount() - classes.reuseCount();
  }
  // Done for an empty graph too, since the COPY below runs in either case and needs a complete
  // stream.
  classIds.finishCopyPayload();

  {
    // The function can be created now although its temporary tables do not exist yet, because
    // PL/pgSQL looks up the tables in a body only when it runs. It is an ordinary function in the
    // Metadata schema, not tied to this session, and the row move drops it after its single call.
    qz::pg::qzPostgreSynchronousGenericQuery function(locker, 1);
    if (!function.execSynchronous(kReuploadFunction)) {
      Log(qz::CRITICAL) << "Failed to upload class ids : " << function.getLastErrorMsg();
      return false;
    }
  }
  const SqlFunctor functor(database);
  qz::qzVariant::qzVariantMapImpl report;
  std::int64_t totalMs = 0;

  // One group with four queries whose order counts: the class columns must exist before the
  // temporary tables copy the structure, and the class ids must be loaded before the row move
  // joins them.
  std::vector<GroupOfQueries> upload;
  GroupOfQueries& group = upload.emplace_back("upload instance");
  group.mQueries.emplace_back(StructureStatement());
  group.mQueries.emplace_back(kClassIdTable);
  group.mQueries.emplace_back(kClassIdCopy).mCopyHelper.addSrcBuffer(classIds.getBytes());
  group.mQueries.emplace_back(kMoveRows);
  if (!ExecQueries(functor, upload, "Upload", totalMs, report)) {
    Log(qz::CRITICAL) << "Failed to upload class ids (upload).";
    return false;
  }

  // A separate call after the upload, because these indexes belong to tables that the upload drops
  // and creates anew. Filling the tables first also spares the server from updating thirteen
  // indexes row by row. Each index gets a group of its own, as none depends on another.
  std::vector<GroupOfQueries> indexes;
  for (const IndexDefinition& index : kIndexes)
    indexes.emplace_back(index.mName)
        .mQueries.emplace_back(std::string("CREATE INDEX ") + index.mName +
                               " ON \"Metadata\".\"" + index.mTable + "\" USING " +
                               index.mMethod + ";");
  // A failure here comes after the rows have moved: the tables are complete with their
  // constraints, but some indexes may be missing.
  if (!ExecQueries(functor, indexes, "Index", totalMs, report)) {
    Log(qz::CRITICAL) << "Failed to upload class ids (indices).";
    return false;
  }
  std::string timings;
  qz::json::Json2Variant::Convert(report, timings, false);
  Log(qz::INFO) << "Metadata db uploaded in " << kv::migration::step30::FormatDuration(totalMs)
                << " " << timings;
  return true;
}
