#pragma once

// What the tests of the 2.2 to 3.0 step's projects and server builds share:
// the module's scripts registered (ModuleScripts), a 2.2 project on the
// CouchDB stand-in, 2.2 generation and server-build databases on the cluster
// that offers the extension stand-ins, and the search-server stand-in's
// journal.

#include "step_2_1_to_2_2/MigrationTestSupport.h"

#include "MigrationStep_2_2_to_3_0.h"

#include <qzSystem/qzVariantListImpl.h>

#include <gtest/gtest.h>

#include <string>

namespace steptest {

/// The project documents a 2.2 project versions, the status last.
constexpr const char* kProjectDocuments[] = {
    "com.3davavi:converterscripts", "com.3davavi:defaultsettings", "com.3davavi:effectivities",
    "com.3davavi:indexmapping",     "com.3davavi:scripts",         "com.3davavi:projectstatus"};

/// The design document "global" of a 2.2 project: its design version and
/// the view of timestamped documents, whose rows here carry a document's
/// "row" member as their value.
inline void PutProjectDesign(const std::string& db) {
  PutDocument(db, "_design/global",
              R"({"version":"3.0","views":{"timestamped":{"map":)"
              R"("function(doc) { if (doc.row !== undefined) emit(doc._id, doc.row); }"}}})");
}

/// The "version" member of a CouchDB document, "absent" when it has none.
inline std::string DocumentVersion(const std::string& db, const std::string& id) {
  return Member(GetDocument(db, id), "version");
}

/// A 2.2 server build database at `version`, its comment generated.
inline void MakeServerBuildDb(const std::string& name, const char* version) {
  FreshPgDb(name);
  RunFixture("build_database.sql", name);
  RunFixture("build_2_2.sql", name);
  RunFixture("build_2_2_server.sql", name);
  Sql(std::string("INSERT INTO \"ZeRirAro\".\"BuildProperties\" VALUES ('buildversion', '") +
          version + "'), ('name', 'wing')",
      name);
  Sql("SELECT \"Metadata\".generateDbComment()", name);
}

inline std::string BuildVersion(const std::string& db) {
  return Sql("SELECT property_value FROM \"ZeRirAro\".\"BuildProperties\" WHERE "
             "property_name='buildversion'",
             db);
}

/// How many requests the search-server stand-in's journal holds whose path
/// or body contains `text`, with `method`.
inline int EsRequests(const std::string& method, const std::string& text) {
  qz::http::HttpConnection connection;
  const auto server = EsServer();
  qz::Url url = server.toUrl("_standin", "journal", {});
  url.editUrlParameters().emplace_back("contains", text);
  std::string body;
  if (!qz::http::HttpHelpers::HttpGetJson(connection, url, body)) return -1;
  qz::qzVariant::qzVariantListImpl parsed;
  if (!qz::json::ParseJsonList(body, parsed)) return -1;
  int count = 0;
  for (const qz::qzVariant& entry : parsed) {
    const qz::qzVariant::qzVariantMapImpl& request = entry.getMap();
    const auto found = request.find("method");
    if (found != request.end() && found->second.getString() == method) ++count;
  }
  return count;
}

} // namespace steptest
