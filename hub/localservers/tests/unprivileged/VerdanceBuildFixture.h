#pragma once

// Real builds for the local VAZ manager's tests that install or download
// one: a build database dumped as a restorable "data.pg" on the suite's
// local cluster, and the search-server stand-in the indexing and the
// publication talk to.

#include "VerdanceStoreFixture.h"

#include "SessionFixture.h"
#include "SynthBuildFiles.h"

#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace verdancetest {

/// The search-server stand-in (tools/es_standin_run.py) in a process of its
/// own on a free loopback port: the local node an installation or a download
/// indexes the build's documents in and publishes the build to.
class SearchStandIn {
public:
  SearchStandIn() : mPort(localserverstest::FreePort()) {
    const std::string port = std::to_string(mPort);
    mPid = ::fork();
    if (mPid == 0) {
      ::execlp("python3", "python3", QZ_ES_STANDIN_RUNNER, "--port", port.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int tries = 0; mPid > 0 && tries < 200 && !localserverstest::Listens(mPort); ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~SearchStandIn() {
    if (mPid <= 0) return;
    ::kill(mPid, SIGKILL);
    ::waitpid(mPid, nullptr, 0);
  }
  SearchStandIn(const SearchStandIn&) = delete;
  SearchStandIn& operator=(const SearchStandIn&) = delete;

  bool listens() const { return mPid > 0 && localserverstest::Listens(mPort); }
  unsigned port() const { return mPort; }

private:
  unsigned mPort;
  pid_t mPid = -1;
};

/// The suite's local store, with builds made on it, and a manager whose
/// requests are waited for one at a time.
class VerdanceBuildStoreTest : public VerdanceStoreTest {
protected:
  /// Initialize run to its end; the test fails unless it succeeded.
  void initializeOrFail() {
    const std::optional<End> initialized = initializeManager();
    ASSERT_TRUE(initialized && initialized->mSuccess) << (initialized ? initialized->mMessage : "no end");
  }
  /// The end of the request just made.
  End ended(bool requested) {
    EXPECT_TRUE(requested);
    const std::optional<End> end = mSignals.waitEnd(++mEnds + 1);
    return end ? *end : End{};
  }

  /// Several statements in one text; false when one fails.
  static bool script(const std::string& statements, const std::string& database) {
    qz::pg::qzPostgreConnection session(connection(database));
    if (!session.open()) return false;
    qz::pg::qzPostgreSynchronousGenericQuery query(session);
    const bool done = query.execSynchronous(statements);
    EXPECT_TRUE(done) << query.getLastErrorMsg();
    return done;
  }
  /// The document lists of a build that the index wait and the publication
  /// read, beside the one the restore indexes; the attached documents'
  /// list is made empty again (the session schema's holds identity cards'
  /// documents).
  static constexpr const char* kMetadataTables =
      "ALTER TABLE \"Metadata\".\"JsonExistingMetadataDocuments\" ADD COLUMN ts int8, "
      "ALTER COLUMN doctypeid TYPE int2;"
      "DROP TABLE IF EXISTS \"Metadata\".\"JsonAttachedDocuments\";"
      "CREATE TABLE \"Metadata\".\"JsonAttachedDocuments\" (LIKE \"Metadata\".\"JsonExistingMetadataDocuments\");"
      "CREATE TABLE \"Metadata\".\"JsonProjectDocuments\" (LIKE \"Metadata\".\"JsonExistingMetadataDocuments\");"
      "CREATE TABLE \"Metadata\".\"JsonConfDocuments\" (docname text);"
      // Two documents with a time stamp: the index wait waits for both.
      "UPDATE \"Metadata\".\"JsonExistingMetadataDocuments\" SET ts = docid WHERE docname IN ('part10', 'inst41');";
  /// A build database whose properties give `buildId`, project "p1",
  /// `buildVersion` and the compression level "Lzma", with the tables a restore indexes and a session reads
  /// and the source models of `models`, then `extra` statements, dumped as
  /// `folder`/data.pg.
  static void dumpBuild(const std::string& buildId, const std::string& buildVersion,
                        const std::vector<livegentest::SynthModel>& models, const std::string& folder,
                        const std::string& extra = std::string()) {
    const std::string source = "build_source";
    qz::pg::qzPostgreConnection::DropPgDb(connection(source));
    ASSERT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(connection(source)));
    // The source-model table joins the build's own "ZeRirAro" schema.
    std::string sourceModels = livegentest::sourceModelsSql(models);
    sourceModels.erase(0, sourceModels.find(';') + 1);
    ASSERT_TRUE(script(std::string(qzbuildtest::SessionBuildSchema()) +
                           "UPDATE \"ZeRirAro\".\"BuildProperties\" SET jsondata = '{\"buildid\": \"" + buildId +
                           "\", \"projectid\": \"p1\", \"buildversion\": \"" + buildVersion +
                           "\", \"compressionlevel\": \"Lzma\"}';" +
                           kMetadataTables + sourceModels + extra,
                       source));
    kv::deployment::ServersSwissKnife knife(nullptr);
    ASSERT_TRUE(knife.createPgDump(connection(source), folder));
    qz::pg::qzPostgreConnection::DropPgDb(connection(source));
  }

private:
  std::size_t mEnds = 0; // ends seen after Initialize
};

} // namespace verdancetest
