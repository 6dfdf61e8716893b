// The build installation tools of the knife: restore, dump and report.

#include <DaemonRelayCore/ServersSwissKnife.h>

#include <DaemonRelayCore/ConfCacheUpdater.h>
#include <DaemonRelayCore/ExecQueries.h>

#include "DaemonRelayCoreLog.h"
#include "FormatDuration.h"

#include <HttpKit/HttpConnectionPool.h>
#include <JsonKit/Json2Variant.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzPgDatabase/qzPostgreDump.h>
#include <qzPgDatabase/qzPostgreRestore.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzSystem/qzCancelFlag.h>
#include <qzSystem/qzConcurrentPool.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzResourceRegistry.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzTimer.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <list>

namespace kv::deployment {
namespace {

using kv::proxy::impl::Critical;
using kv::proxy::impl::Debug;
using kv::proxy::impl::formatDuration;
using kv::proxy::impl::Warning;

constexpr const char* kPreRestoreScript = "#/server/pg_proxy_prerestore.sql";
constexpr const char* kPostRestoreScript = "#/server/pg_proxy_postrestore.sql";
constexpr const char* kReportPage = "#/server/generation_report.html";
constexpr std::int32_t kLzmaFilter = 259;

/// The secondary indexes of a restored build, one group per connection.
std::list<GroupOfQueries> BuildIndexGroups() {
  const auto single = [](const char* name, const std::string& rest) {
    return GroupOfQueries(name, {SqlQuerie("CREATE INDEX " + std::string(name) + " ON " + rest + ";")});
  };
  std::list<GroupOfQueries> groups;
  groups.push_back(single("Instancesleaves_subleaves_idx",
                          "\"Metadata\".\"PartInstancesLeaves\" USING gist (int4range(subleafmin, subleafmax, '[]'))"));
  groups.push_back(single("Instancesleaves_instanceidgist_idx",
                          "\"Metadata\".\"PartInstancesLeaves\" USING gist (instanceid kv_gist_range_int4_opclass)"));
  groups.push_back(single("Instancesleaves_geometryinstanceid_idx_gist",
                          "\"Metadata\".\"PartInstancesLeaves\" USING gist (geometryinstanceid kv_gist_range_int4_opclass)"));
  groups.push_back(single("Geometries_aabbgist_idx",
                          "\"ZeRirAro\".\"Geometries\" USING gist (aabb kv_gist_3d_abbb_float4_opclass)"));
  groups.push_back(single("Geometries_obb_diagonal_squared_idx",
                          "\"ZeRirAro\".\"Geometries\" USING btree (kv_obbf_diagonal_squared(obb))"));
  groups.push_back(single("Instancesnodes_classid_idx", "\"Metadata\".\"PartInstancesNodes\" USING btree (instanceclassid)"));
  groups.push_back(single("Instancesnodes_subleaves_idx",
                          "\"Metadata\".\"PartInstancesNodes\" USING gist (int4range(subleafmin, subleafmax, '[]'))"));
  groups.push_back(single("Instancesleaves_parentid_idx", "\"Metadata\".\"PartInstancesLeaves\" USING btree (parentid)"));
  groups.push_back(single("Instancesnodes_parentid_idx", "\"Metadata\".\"PartInstancesNodes\" USING btree (parentid)"));
  groups.push_back(single("Instancesleaves_partid_idx", "\"Metadata\".\"PartInstancesLeaves\" USING btree (partid)"));
  groups.push_back(single("Instancesnodes_partid_idx", "\"Metadata\".\"PartInstancesNodes\" USING btree (partid)"));
  groups.push_back(single("Instancesleaves_linkid_idx", "\"Metadata\".\"PartInstancesLeaves\" USING btree (linkid)"));
  groups.push_back(single("Instancesnodes_linkid_idx", "\"Metadata\".\"PartInstancesNodes\" USING btree (linkid)"));
  groups.push_back(single("Instancesleaves_instancemdid_idx",
                          "\"Metadata\".\"PartInstancesLeaves\" USING btree (instancemdid) WHERE instanceid <> 0"));
  groups.push_back(single("Instancesnodes_instancemdid_idx",
                          "\"Metadata\".\"PartInstancesNodes\" USING btree (instancemdid) WHERE instanceid <> 0"));
  groups.push_back(single("Instancesleaves_classid_idx", "\"Metadata\".\"PartInstancesLeaves\" USING btree (instanceclassid)"));
  groups.push_back(single("Instancesleaves_geometryinstanceid_idx",
                          "\"Metadata\".\"PartInstancesLeaves\" USING btree (geometryinstanceid)"));
  groups.push_back(single("PartsChildsXform_partidinstanceindex_idx", "\"Metadata\".\"PartsChildsXform\" (partid, linkid)"));
  groups.push_back(GroupOfQueries(
      "AnnotationDoc2Part_partid_idx/AnnotationViews_docid_idx",
      {SqlQuerie("CREATE INDEX AnnotationDoc2Part_partid_idx ON \"Metadata\".\"AnnotationDoc2Part\" (partid);"),
       SqlQuerie("CREATE INDEX AnnotationViews_docid_idx ON \"Metadata\".\"AnnotationViews\" (annotationdocid);")}));
  groups.push_back(GroupOfQueries(
      "JsonExistingMetadataDocuments_doctype_docid_idx/JsonExistingMetadataDocuments_doctype_docname_idx/"
      "JsonUnknownMetadataDocuments_doctype_docid_idx",
      {SqlQuerie("CREATE INDEX JsonExistingMetadataDocuments_doctype_docid_idx ON "
                 "\"Metadata\".\"JsonExistingMetadataDocuments\" USING btree (doctypeid, docid);"),
       SqlQuerie("CREATE INDEX JsonExistingMetadataDocuments_doctype_docname_idx ON "
                 "\"Metadata\".\"JsonExistingMetadataDocuments\" USING btree (doctypeid, docname);"),
       SqlQuerie("CREATE INDEX JsonUnknownMetadataDocuments_doctype_docid_idx ON "
                 "\"Metadata\".\"JsonUnknownMetadataDocuments\" USING btree (doctypeid, docid);")}));
  return groups;
}

std::string Since(qz::qzTimer& timer) { return formatDuration(timer.getElapsedMs(true), 1, false); }

bool WriteWhole(const std::string& pathUtf8, const std::string& text) {
  std::ofstream out(std::filesystem::u8path(pathUtf8), std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  return static_cast<bool>(out);
}

} // namespace

void ServersSwissKnife::SaveHtmlGenerationReport(const std::string& pathUtf8, const std::string& statisticsJson) {
  std::string page;
  if (!qz::rc::GetResource(kReportPage, page)) {
    Warning() << "Missing ressource file generation_report.html";
    return;
  }
  std::ofstream out(std::filesystem::u8path(pathUtf8), std::ios::binary | std::ios::trunc);
  if (!out) {
    Warning() << "Fail to create generation_report.html";
    return;
  }
  // The statistics carry generation-side texts and land inside a <script>:
  // "<\/" cannot close the element and "\u003c!--" cannot open the comment
  // state in which the page's own closing tag no longer closes it. Both are
  // the same JSON value ("<" only occurs inside JSON strings).
  std::string json = statisticsJson;
  qz::qzStringUtils::ReplaceAllOccurences(json, "<!--", "\\u003c!--");
  qz::qzStringUtils::ReplaceAllOccurences(json, "</", "<\\/");
  // One pass: a "%1" inside the statistics stays as it is.
  const std::size_t at = page.find("%1");
  if (at != std::string::npos) page.replace(at, 2, json);
  out.write(page.data(), static_cast<std::streamsize>(page.size()));
  out.close();
  if (!out) Warning() << "Fail to write generation_report.html to " << pathUtf8;
}

bool ServersSwissKnife::restoreBuild(const qz::pg::qzPostgreConnectionParameters& parameters,
                                     const std::string& buildFolder, int threadCount, bool dropFirst,
                                     const bool& cancel, const std::string& reportFolder) {
  // Packed builds on small machines pass counts of 0 or less.
  const int threads = std::max(1, threadCount);
  std::string folder = buildFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::size_t slash = folder.find_last_of('/');
  qz::pg::qzPostgreConnectionParameters buildParameters = parameters;
  buildParameters.mDbName = slash == std::string::npos ? folder : folder.substr(slash + 1);
  const std::string& name = buildParameters.mDbName;

  if (dropFirst && !qz::pg::qzPostgreConnection::DropPgDb(buildParameters, mPool)) return false;
  const std::string dumpFile = folder + "/data.pg";
  if (!qz::qzDirUtils::FileExistsUtf8(dumpFile)) {
    Critical() << "restoreBuild : invalid dump file " << dumpFile;
    return false;
  }
  if (!qz::pg::qzPostgreConnection::CreatePgDb(buildParameters)) {
    Critical() << "restoreBuild : fail to create the db " << name;
    return false;
  }
  qz::pg::qzPostgreConnection connection(buildParameters);
  const auto dropped = [&] {
    connection.close();
    qz::pg::qzPostgreConnection::DropPgDb(buildParameters, mPool);
    return false;
  };
  if (!connection.open()) {
    Critical() << "restoreBuild : fail to open postgres connection " << connection.getLastError();
    return dropped();
  }
  qz::qzTimer timer(true);
  if (!runPgScript(connection, kPreRestoreScript)) return dropped();
  Debug("swissknife") << "run prerestore on " << name << " in " << Since(timer);

  if (!qz::pg::qzPostgreRestore::restore(buildParameters, dumpFile, {}, threads, false, &cancel)) {
    if (!qz::qzCancelFlag::IsRaised(&cancel)) Critical() << "postgres restore failled";
    return dropped();
  }
  Debug("swissknife") << "restore dump on " << name << " in " << Since(timer);

  {
    std::list<GroupOfQueries> groups = BuildIndexGroups();
    qz::ConcurrentPool pool(static_cast<std::uint32_t>(threads));
    std::int64_t elapsedMs = 0;
    qz::qzVariant::qzVariantMapImpl report;
    if (!ExecQueries(buildParameters, groups, "Create", elapsedMs, report, pool)) return false;
    std::string reportJson;
    qz::json::Json2Variant::Convert(report, reportJson, false);
    Debug("swissknife") << "build extra index in " << formatDuration(elapsedMs, 1, false) << " ("
                        << elapsedMs << "ms) " << reportJson;
  }
  timer.snapTime();

  if (!runPgScript(connection, kPostRestoreScript)) return dropped();
  Debug("swissknife") << "run postrestore on " << name << " in " << Since(timer);

  if (!reportFolder.empty()) {
    qz::pg::qzPostgreSynchronousBinaryQuery statistics(connection, 1);
    if (!statistics.execSynchronous("SELECT \"Metadata\".generateStatistics()") ||
        statistics.getResult().getRowCount() != 1) {
      Warning() << "Fail to generate build statistics " << statistics.getLastErrorMsg();
    } else {
      const std::string json = statistics.getResult().getValueAsText(0, 0);
      SaveHtmlGenerationReport(reportFolder + "/generation_report.html", json);
      if (!WriteWhole(reportFolder + "/stats.json", json))
        Warning() << "Failed to write the build statistics " << reportFolder << "/stats.json";
    }
  }
  return true;
}

bool ServersSwissKnife::publishBuild(qz::pg::qzPostgreConnectionPool& pool,
                                     const qz::pg::qzPostgreConnectionParameters& parameters,
                                     const qz::elasticsearch::ESConnectionParameters& esParameters,
                                     const std::string& dbName, const std::string& indexName, std::string& comment) {
  comment.clear();
  qz::pg::qzPostgreConnectionParameters buildParameters = parameters;
  buildParameters.mDbName = dbName;
  qz::pg::qzPostgreConnectionLocker locker(pool, buildParameters, qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  if (!locker.isConnectionValid()) {
    Critical() << "Fail to open connection to selected build db " << locker.getLastError();
    return false;
  }
  {
    qz::pg::qzPostgreSynchronousBinaryQuery query(locker);
    if (!query.execSynchronous("SELECT jsondata->>'projectid' FROM \"ZeRirAro\".\"BuildProperties\" WHERE id=1") ||
        query.getResult().getRowCount() != 1 || query.getResult().getValueAsText(0, 0).empty()) {
      Critical() << "Failed to retrieve projectid";
      return false;
    }
  }
  {
    // Bound rather than spliced in: the index name comes from the caller.
    // The port travels as its 16-bit pattern, which the function reads back
    // unsigned, so that ports above 32767 fit the int2 argument.
    qz::pg::qzPostgreSynchronousBinaryQuery query(locker);
    query.setStatement("SELECT \"Metadata\".createForeignDataWrapper($1, $2)", {qz::pg::PG_TEXT, qz::pg::PG_INT2},
                       false);
    query.setParameterValueAsText(1, indexName);
    query.setParameterValueAsInt16(2, static_cast<std::int16_t>(esParameters.getPort()));
    if (!query.exec()) {
      Critical() << "Sql error : " << query.getLastErrorMsg();
      return false;
    }
  }
  {
    qz::http::HttpConnectionPool httpPool;
    kv::conf::ConfCacheUpdater updater(parameters, pool, esParameters, httpPool);
    if (!updater.updateConfOfBuild(dbName)) {
      Critical() << "Fail to update confs";
      return false;
    }
  }
  qz::pg::qzPostgreSynchronousBinaryQuery query(locker);
  if (!query.execSynchronous("SELECT \"Metadata\".generateDbComment();")) {
    Critical() << "Sql error : " << query.getLastErrorMsg();
    return false;
  }
  if (query.getResult().getRowCount() != 1) {
    Critical() << "generateDbComment invalid result";
    return false;
  }
  comment = query.getResult().getValueAsText(0, 0);
  return true;
}

bool ServersSwissKnife::createPgDump(const qz::pg::qzPostgreConnectionParameters& parameters,
                                     const std::string& targetFolder) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::u8path(targetFolder), ignored);
  const std::string dumpFile = targetFolder + "/data.pg";
  if (!qz::pg::qzPostgreDump::dumpDb({"Metadata", "ZeRirAro"}, parameters, kLzmaFilter, 9, dumpFile)) {
    Critical() << "dump of pg schema failed";
    return false;
  }
  if (!qz::qzDirUtils::FileExistsUtf8(dumpFile)) {
    Critical() << "dump did not create result file !!";
    return false;
  }
  return true;
}

} // namespace kv::deployment
