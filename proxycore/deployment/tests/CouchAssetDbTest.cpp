// Asset databases and replications against a CouchDB stand-in of the test's
// own in its full mode (security objects, "_replicator", "_active_tasks"),
// and the loopback test server's canned replies for the states the stand-in
// cannot reach (refusals, checkpoints, errors).

#include <DaemonRelayCore/MetadataSwissKnifeCdb.h>

#include "CannedRoutes.h"
#include "CouchReplicationAnswers.h"
#include "CouchTestSupport.h"
#include "QzLogCapture.h"

#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpJson.h>
#include <qzSystem/qzVariantListImpl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using kv::deployment::MetadataSwissKnifeCdb;
using qz::http::HttpHelpers;
using qztest::TestServer;
using tMap = qz::qzVariant::qzVariantMapImpl;

/// The knife's server is the canned base, so database "db" answers what
/// the route "db" holds.
class Canned : public qztest::CannedRoutes {
public:
  using CannedRoutes::CannedRoutes;
  qz::couch::CouchConnectionParameters server() const { return qz::couch::CouchConnectionParameters(at()); }
};

std::string Route(const std::string& body, int status = 200) {
  return "{\"status\": " + std::to_string(status) + ", \"chunks\": [" + qztest::Quoted(body) + "]}";
}

class CouchAssetDbTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { msServer = std::make_unique<qztest::PrivateCouchServer>("fullCouchDB"); }
  static void TearDownTestSuite() { msServer.reset(); }
  void SetUp() override { ASSERT_TRUE(msServer->started()); }

  static qz::couch::CouchConnectionParameters Server() { return msServer->parameters(); }
  static tMap Get(const std::string& db, const std::string& id) {
    qz::http::HttpConnection connection;
    std::string text;
    tMap map;
    if (HttpHelpers::HttpGetJson(connection, Server().toDocumentUrl(db, id, {}), text))
      qz::json::ParseJsonMap(text, map);
    return map;
  }
  static std::vector<std::string> RolesOf(const tMap& security, const char* group) {
    return security.getValuePath((std::string(group) + "/roles").c_str(), qz::qzVariant(), '/').toStringList();
  }

  static std::unique_ptr<qztest::PrivateCouchServer> msServer;
};
std::unique_ptr<qztest::PrivateCouchServer> CouchAssetDbTest::msServer;

TEST(CouchAssetDbNames, InvalidNamesAreRefusedWithoutARequest) {
  const std::pair<std::string, bool> cases[] = {
      {"p1_assets", true}, {"a$()+-/z", true}, {"", false}, {"1abc", false}, {"Abc", false},
      {"_users", false},   {"a b", false},     {"aé", false}};
  for (const auto& [name, valid] : cases) EXPECT_EQ(kv::deployment::impl::IsValidDbName(name), valid) << name;
  Canned canned("{}");
  MetadataSwissKnifeCdb knife(nullptr, canned.server());
  qztest::LogCapture log;
  for (const auto& [name, valid] : cases) {
    if (valid) continue;
    EXPECT_FALSE(knife.createAssetDb(name, "p1")) << name;
    EXPECT_EQ(log.count("Invalid database name " + name), 1) << name;
  }
  EXPECT_TRUE(canned.requests().empty());
}

TEST_F(CouchAssetDbTest, CreationWritesTheSecurityObjectAndTheDesignDocument) {
  MetadataSwissKnifeCdb knife(nullptr, Server());
  const std::pair<std::string, std::string> cases[] = {
      {"p1_assets", "p1"}, {"q1_assets", "with \"quote\" and \\"}};
  for (const auto& [db, project] : cases) {
    SCOPED_TRACE(db);
    ASSERT_TRUE(knife.createAssetDb(db, project));
    EXPECT_TRUE(knife.isCouchDbExists(db));
    const tMap security = Get(db, "_security");
    ASSERT_FALSE(security.empty());
    EXPECT_EQ(RolesOf(security, "admins"), std::vector<std::string>{project + "_admin"});
    EXPECT_EQ(RolesOf(security, "members"), std::vector<std::string>{project});
    const tMap design = Get(db, "_design/global");
    EXPECT_EQ(design.getValue("version", "").toString(), "2.0");
    EXPECT_NE(design.getValuePath("filters/asset_replication_filter", "", '/').toString().find("_design/"),
              std::string::npos);
  }
  // An existing database is refused with the server's status and left alone.
  qz::http::HttpConnection connection;
  ASSERT_TRUE(HttpHelpers::HttpPut(connection, Server().toDocumentUrl("p1_assets", "kept", {}), "{}", 201));
  qztest::LogCapture log;
  EXPECT_FALSE(knife.createAssetDb("p1_assets", "p1"));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "createEmptyDB error 412 "));
  EXPECT_FALSE(Get("p1_assets", "kept").empty());
  // Listing appends, without the system databases.
  std::vector<std::string> names = {"already"};
  ASSERT_TRUE(knife.getAllCouchDbs(names, false));
  EXPECT_EQ(names, (std::vector<std::string>{"already", "p1_assets", "q1_assets"}));
  ASSERT_TRUE(knife.getAllCouchDbs(names, true));
  EXPECT_EQ(names, (std::vector<std::string>{"p1_assets", "q1_assets"}));
  EXPECT_TRUE(knife.deleteCouchDb("q1_assets"));
  EXPECT_FALSE(knife.isCouchDbExists("q1_assets"));
  EXPECT_TRUE(log.has(qz::DEBUG, "cdb", "Couchdb 'q1_assets' was deleted"));
}

TEST_F(CouchAssetDbTest, AProjectIdHoldingAMarkerIsInsertedAsItStands) {
  MetadataSwissKnifeCdb knife(nullptr, Server());
  const std::string project = "per%2cent%1";
  ASSERT_TRUE(knife.createAssetDb("r1_assets", project));
  const tMap security = Get("r1_assets", "_security");
  EXPECT_EQ(RolesOf(security, "admins"), std::vector<std::string>{project + "_admin"});
  EXPECT_EQ(RolesOf(security, "members"), std::vector<std::string>{project});
  EXPECT_TRUE(knife.deleteCouchDb("r1_assets"));
}

TEST(CouchAssetDbCanned, ARefusedDocumentDeletesTheNewDatabase) {
  Canned canned("{\"p1_assets\": " + Route("{\"ok\":true}", 201) + ", \"p1_assets/_security\": " +
                Route("{\"error\":\"forbidden\"}", 403) + "}");
  MetadataSwissKnifeCdb knife(nullptr, canned.server());
  qztest::LogCapture log;
  EXPECT_FALSE(knife.createAssetDb("p1_assets", "p1"));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "initializeDocument (_security) error 403 "));
  EXPECT_EQ(canned.requests(),
            (std::vector<std::string>{"PUT p1_assets", "PUT p1_assets/_security", "DELETE p1_assets"}));
}

TEST(CouchAssetDbCanned, DeletionAnswers) {
  Canned canned("{\"gone\": " + Route("{\"error\":\"not_found\"}", 404) + ", \"busy\": " +
                Route("{\"error\":\"oops\"}", 500) + "}");
  MetadataSwissKnifeCdb knife(nullptr, canned.server());
  qztest::LogCapture log;
  EXPECT_TRUE(knife.deleteCouchDb("gone"));
  EXPECT_TRUE(log.has(qz::DEBUG, "cdb", "Couchdb 'gone' was already deleted"));
  EXPECT_FALSE(knife.deleteCouchDb("busy"));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "deleteCouchDb error 500"));
  std::vector<std::string> names;
  EXPECT_FALSE(knife.getAllCouchDbs(names, true));
  EXPECT_TRUE(log.has(qz::WARNING, "", "Failed to retrieve couch database list"));
}

TEST_F(CouchAssetDbTest, ReplicationDocumentsAreReplacedAndDestroyed) {
  MetadataSwissKnifeCdb knife(nullptr, Server());
  const qz::Url source = TestServer::At(1, "remote db");
  ASSERT_TRUE(knife.createPermanentReplication("r1", source, "P", ""));
  tMap document = Get("_replicator", "r1");
  EXPECT_EQ(document.getValue("source", "").toString(), source.toEncodedUrl());
  EXPECT_EQ(document.getValue("target", "").toString(), "P_assets");
  EXPECT_TRUE(document.getValue("continuous", false).toBool());
  EXPECT_FALSE(document.getValue("create_target", true).toBool());
  EXPECT_FALSE(document.getValue("cancel", true).toBool());
  EXPECT_FALSE(document.contains("filter"));
  EXPECT_EQ(document.getValuePath("user_ctx/roles", qz::qzVariant(), '/').toStringList(),
            std::vector<std::string>{"P"});
  ASSERT_TRUE(knife.createPermanentReplication("r1", source, "P", "global/asset_replication_filter"));
  EXPECT_EQ(Get("_replicator", "r1").getValue("filter", "").toString(), "global/asset_replication_filter");
  EXPECT_TRUE(knife.destroyPermanentReplication("r1"));
  EXPECT_TRUE(Get("_replicator", "r1").empty());
  bool missing = false, error = true;
  std::string message = "x";
  EXPECT_TRUE(knife.getPermanentReplicationInfo("r1", missing, error, message, nullptr));
  EXPECT_TRUE(missing);
  EXPECT_FALSE(error);
  EXPECT_EQ(message, "");
}

TEST(CouchAssetDbCanned, DestroyingAnAbsentReplicationWritesNothing) {
  Canned canned("{}");
  MetadataSwissKnifeCdb knife(nullptr, canned.server());
  EXPECT_TRUE(knife.destroyPermanentReplication("r9"));
  EXPECT_EQ(canned.requests(), (std::vector<std::string>{"GET _replicator/r9"}));
}

TEST(CouchAssetDbCanned, ReplicationStates) {
  struct Case {
    std::string label, document, tasks;
    bool result, missing, error;
    std::string message;
    std::uint64_t sequence;
  };
  const std::string triggered =
      "{\"_id\":\"r1\",\"_replication_state\":\"triggered\",\"_replication_id\":\"abc\"}";
  const Case cases[] = {
      {"completed", "{\"_replication_state\":\"completed\"}", "", true, false, false,
       "Unknown replication statuscompleted", 0},
      {"no state", "{}", "", true, false, false, "Unknown replication status", 0},
      {"error", "{\"_replication_state\":\"error\",\"_replication_state_reason\":\"unauthorized\"}", "", true,
       false, true, "unauthorized", 0},
      {"no matching task", triggered, "[{\"replication_id\":\"abc\",\"checkpointed_source_seq\":5}]", true, false,
       false, "", 0},
      {"integer checkpoint", triggered,
       "[{\"type\":\"indexer\"},{\"replication_id\":\"abc+continuous\",\"checkpointed_source_seq\":42}]", true,
       false, false, "", 42},
      {"text checkpoint", triggered,
       "[{\"replication_id\":\"abc+continuous\",\"checkpointed_source_seq\":\"17-g1AAAAB\"}]", false, false, false,
       "Invalid checkpointed_source_seq 17-g1AAAAB", 0},
      {"task list unreadable", triggered, "{", false, false, false, "Fail to retrieve couchdb active task list", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Canned canned("{\"_replicator/r1\": " + Route(c.document) + ", \"_active_tasks\": " + Route(c.tasks) + "}");
    MetadataSwissKnifeCdb knife(nullptr, canned.server());
    bool missing = true, error = !c.error;
    std::string message;
    std::uint64_t sequence = 99;
    EXPECT_EQ(knife.getPermanentReplicationInfo("r1", missing, error, message, &sequence), c.result);
    EXPECT_EQ(missing, c.missing);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(sequence, c.sequence);
  }
}

TEST(CouchAssetDbReadings, TruncatedAnswersEndCleanly) {
  const std::string document = "{\"_id\":\"r1\",\"_replication_state\":\"error\",\"_replication_state_reason\":"
                               "\"db_not_found\",\"source\":\"http://h/db\"}";
  const std::string tasks = "[{\"replication_id\":\"abc+continuous\",\"checkpointed_source_seq\":123456}]";
  const std::string dbs = "[\"_replicator\",\"a\",\"_users\",\"b\"]";
  // An empty answer reads as an empty value, as every JSON answer does here.
  for (std::size_t cut = 1; cut < document.size(); ++cut) {
    kv::deployment::impl::ReplicationState state;
    EXPECT_FALSE(kv::deployment::impl::ReadReplicationDocument(document.substr(0, cut), state)) << cut;
  }
  kv::deployment::impl::ReplicationState state;
  ASSERT_TRUE(kv::deployment::impl::ReadReplicationDocument(document, state));
  EXPECT_TRUE(state.mError);
  EXPECT_EQ(state.mMessage, "db_not_found");
  for (std::size_t cut = 1; cut < tasks.size(); ++cut) {
    std::uint64_t sequence = 7;
    std::string message;
    EXPECT_FALSE(kv::deployment::impl::ReadCheckpoint(tasks.substr(0, cut), "abc", sequence, message)) << cut;
    EXPECT_EQ(sequence, 0u);
  }
  std::vector<std::string> names;
  ASSERT_TRUE(kv::deployment::impl::ReadDbList(dbs, names));
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
  for (std::size_t cut = 1; cut < dbs.size(); ++cut) {
    std::vector<std::string> partial;
    EXPECT_FALSE(kv::deployment::impl::ReadDbList(dbs.substr(0, cut), partial)) << cut;
  }
}

} // namespace
