// Opening a build whose search tables are those a restored build gets: the
// server extensions of the pre-restore script, the foreign tables that the
// post-restore script's createForeignDataWrapper makes, read through the
// search wrapper's server module from the search-server stand-in
// (tools/es_standin_run.py) in a process of its own, its index written as
// the stand-in keeps its indexes. The cluster is the run's extension
// cluster (ctest fixture qzPgClusterExt), whose server holds the module.

#include <KevraneDBAdapter/AttributesDictionnary.h>
#include <KevraneDBAdapter/MetadataEngine.h>

#include "InstanceIdTableFile.h"
#include "PgTestCluster.h"

#include "DictionaryServices.h"
#include "QzLogCapture.h"

#include <LiveGenCore/ofDMUInfo.h>
#include <LiveGenCore/ofGeometricDbCache.h>

#include <HttpKit/Url.h>
#include <JsonKit/Json2Variant.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>
#include <qzSystem/qzMultithreadTemplateHolder.h>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string. For the post-restore script, set-up then
// ends at the check that looks for the function.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

unsigned FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  ::bind(s, reinterpret_cast<sockaddr*>(&address), size);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(s);
  return ntohs(address.sin_port);
}

bool Accepts(unsigned port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool open = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(s);
  return open;
}

using Services = adaptertest::DictionaryServices;

// The project documents of the build, as the search server holds them.
const std::map<std::string, std::string> kDocuments = {
    {"com.3davavi:scripts", R"({"type":"projectdocument","z":"last","a":[1,2]})"},
    {"com.3davavi:defaultsettings", R"({"type":"projectdocument","settings":{"unit":"mm"}})"},
    {"com.3davavi:indexinfo", R"({"type":"indexdocument","internal":{"metadata":{"name":{"type":"text"}}}})"},
    {"com.3davavi:other", R"({"type":"projectdocument"})"},
    {"p1", R"({"type":"partmetadata","metadata":{"name":"bolt"}})"}};

class SearchWrapperEngine : public testing::Test {
protected:
  void SetUp() override {
    // The file belongs to the running cluster, so its absence means that the ctest fixture did not
    // run.
    ASSERT_TRUE(fs::exists(QZ_PG_TEST_EXT_ENV)) << "no extension cluster (ctest fixture qzPgClusterExt)";
    // The process id in the folder and database names keeps test processes that run at the same
    // time apart. Both are removed before use, as an aborted run may have left them under the same
    // id.
    mFolder = fs::temp_directory_path() / ("kvadapterfdw" + std::to_string(::getpid()));
    fs::remove_all(mFolder);
    fs::create_directories(mFolder / "search");
    // The folder is named after the build id given to BuildProperties below, and it holds the
    // instance-id table.
    fs::create_directories(mFolder / "b1");
    startStandIn();

    mParameters =
        qzpgtest::ParamsOf(QZ_PG_TEST_EXT_ENV, "kv_adapter_fdw_" + std::to_string(::getpid()));
    qz::pg::qzPostgreConnection::DropPgDb(mParameters);
    ASSERT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(mParameters));
    mConnection = std::make_unique<qz::pg::qzPostgreConnection>(mParameters);
    ASSERT_TRUE(mConnection->open());
    ASSERT_EQ(run(ReadFile(QZ_BUILD_EXTENSIONS_SQL)), "");
    // Roles belong to the whole cluster and survive the drop of this database, so the role is
    // created only if an earlier test has not done so.
    ASSERT_EQ(run("CREATE SCHEMA \"MetadataCache\"; CREATE TABLE \"MetadataCache\".\"Confs\" (n serial, json text);"
                  "CREATE SCHEMA IF NOT EXISTS \"Metadata\";"
                  "CREATE TABLE \"Metadata\".\"AnnotationViewTypes\" (typeid int4, typename text); DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles "
                  "WHERE rolname = 'directoryusers') THEN CREATE ROLE directoryusers; END IF; END $$;"),
              "");
    std::smatch function;
    // The match keeps iterators into this string, so the script must be a named variable that
    // lives until function.str() has been read.
    const std::string postRestore = ReadFile(QZ_POSTRESTORE_SQL);
    // Takes just the one function out of the script. [^] also matches line breaks, which a dot
    // does not, and the lazy *? stops at the first "END $$;", so no later statement is run.
    ASSERT_TRUE(std::regex_search(postRestore, function,
                                  std::regex(R"(CREATE OR REPLACE FUNCTION "Metadata"\.createForeignDataWrapper[^]*?END \$\$;)")));
    ASSERT_EQ(run(function.str()), "");
    // The port goes as the 16-bit pattern of an unsigned port.
    ASSERT_EQ(run("SELECT \"Metadata\".createForeignDataWrapper('prj', (" +
                  std::to_string(static_cast<std::int16_t>(mPort)) + ")::int2)"),
              "");

    // The file holds the words 1, 30, 3, 10, 20, 30: the version, the highest geometry id, the
    // count, then the ids of part instances 1 to 3.
    ASSERT_TRUE(adaptertest::WriteInstanceIdTable((mFolder / "b1" / "InstanceIdTable.bin.compressed").string(), 30, {10, 20, 30}));
    mDmuInfo = of::ofDMUInfo(mParameters, of::ofDMUInfo::GDL_Local, "", "", 0, {}, adaptertest::BuildProperties("b1"), "",
                             mFolder.string(), {}, {});
    mEngine = std::make_unique<kv::client::MetadataEngine>("kevrane", nullptr);
  }

  // The engine goes before the pool it was given, and the connections are closed before the drop,
  // since PostgreSQL refuses a plain drop of a database that still has sessions.
  void TearDown() override {
    mEngine.reset();
    mPool.reset();
    mConnection.reset();
    qz::pg::qzPostgreConnection::DropPgDb(mParameters);
    // The test for a positive id matters: kill() with -1 would signal every process the user may
    // signal, and with 0 the test's own process group.
    if (mStandIn > 0) {
      ::kill(mStandIn, SIGKILL);
      ::waitpid(mStandIn, nullptr, 0);
    }
    fs::remove_all(mFolder);
  }

  // The stand-in on a free port, its one index "prj" holding kDocuments.
  void startStandIn() {
    qz::qzVariant::qzVariantMapImpl docs;
    // The texts are parsed first so that the index file holds them as JSON objects, not as quoted
    // strings.
    for (const auto& [name, text] : kDocuments) {
      qz::qzVariant::qzVariantMapImpl document;
      ASSERT_TRUE(qz::json::Json2Variant::Convert(text.data(), text.size(), document));
      docs[name] = qz::qzVariant(std::move(document));
    }
    std::string json;
    ASSERT_TRUE(qz::json::Json2Variant::Convert(docs, json, false));
    std::ofstream(mFolder / "search" / "standin-indexes.json")
        << R"({"format":"search stand-in indexes","version":1,"aliases":{},"rivers":{},)"
        << R"("indexes":{"prj":{"settings":{},"mapping":{},"docs":)" << json << "}}}";
    mPort = FreePort();
    const std::string port = std::to_string(mPort);
    const std::string data = (mFolder / "search").string();
    mStandIn = ::fork();
    // The child only replaces itself with the Python process. If that fails, _exit leaves at once,
    // without running the exit handlers and buffers inherited from the test process.
    if (mStandIn == 0) {
      ::execlp("python3", "python3", QZ_ES_STANDIN_RUNNER, "--port", port.c_str(), "--data", data.c_str(),
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Waits up to 400 times 25 ms, about ten seconds, and goes on as soon as the port answers.
    for (int i = 0; i < 400 && !Accepts(mPort); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(Accepts(mPort)) << "the search stand-in did not start";
  }

  // Returns the server's message, or an empty string on success, so that comparing with "" prints
  // the reason when a statement fails.
  std::string run(const std::string& sql) {
    qz::pg::qzPostgreSynchronousGenericQuery query(*mConnection);
    return query.execSynchronous(sql) ? std::string() : query.getLastErrorMsg();
  }

  // Takes the direct PostgreSQL route: the HTTP pool is null and the URL empty.
  bool connect() {
    return mEngine->connectToDB("t", mDmuInfo, mPool.get(), mParameters, nullptr, qz::Url(qz::Url::CS_Empty), mToken,
                                mGeometricCache, &mServices);
  }

  fs::path mFolder;
  // SetUp sends this as an int2, so a port above 32767 travels as a negative number: 40000 becomes
  // -25536.
  unsigned mPort = 0;
  // Stays at -1 while there is no process to end.
  pid_t mStandIn = -1;
  qz::pg::qzPostgreConnectionParameters mParameters;
  std::unique_ptr<qz::pg::qzPostgreConnection> mConnection;
  std::unique_ptr<qz::pg::qzPostgreConnectionPool> mPool = std::make_unique<qz::pg::qzPostgreConnectionPool>("fdw");
  of::ofDMUInfo mDmuInfo;
  of::ofGeometricDbCache mGeometricCache;
  qz::qzMultithreadTemplateHolder<std::string> mToken;
  Services mServices;
  std::unique_ptr<kv::client::MetadataEngine> mEngine;
};

// The JSON text parsed again: the stand-in writes its own spacing.
qz::qzVariant::qzVariantMapImpl Parsed(const QByteArray& text) {
  qz::qzVariant::qzVariantMapImpl map;
  EXPECT_TRUE(qz::json::Json2Variant::Convert(text.constData(), std::uint64_t(text.size()), map)) << text.data();
  return map;
}

TEST_F(SearchWrapperEngine, OpensTheBuildWithTheProjectDocumentsOfTheSearchServer) {
  ASSERT_TRUE(connect());
  for (const char* name : {"com.3davavi:scripts", "com.3davavi:defaultsettings", "com.3davavi:indexinfo"}) {
    const std::string& text = kDocuments.at(name);
    EXPECT_EQ(Parsed(mEngine->getProjectDocument(name)), Parsed(QByteArray(text.data(), int(text.size())))) << name;
  }
  // This document has the same type as two of those returned above, so the type alone does not
  // make a document available.
  EXPECT_TRUE(mEngine->getProjectDocument("com.3davavi:other").isEmpty());
  // The attribute list the viewer's search offers comes from the index document.
  kv::client::AttributesDictionnary dictionary;
  dictionary.requestInitializeDictionnary(mEngine->getKvDbAdapter(), nullptr);
  // The dictionary is filled asynchronously, so the loop lets Qt deliver pending events while it
  // waits. The limit of 30 seconds turns a lost answer into a failed check instead of a hang.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!dictionary.isInitialized() && std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(dictionary.isInitialized());
  // The single attribute is "name", declared as "text" in the index document, which the dictionary
  // reports as a string.
  ASSERT_EQ(dictionary.getDictionnary().size(), 1u);
  EXPECT_EQ(dictionary.getAttributeInfo("name").mType, qz::qzVariant::STRING);
}

TEST_F(SearchWrapperEngine, ASearchServerThatIsGoneFailsTheOpening) {
  ::kill(mStandIn, SIGKILL);
  ::waitpid(mStandIn, nullptr, 0);
  // Marks the process as already reaped, so that TearDown does not signal an id the system may
  // have given to another process.
  mStandIn = -1;
  qztest::LogCapture log;
  EXPECT_FALSE(connect());
  // Two lines are expected: the adapter's own, and the wrapper's reason with the address it tried.
  // The latter must show the port as the unsigned number, although it was stored as an int2.
  EXPECT_TRUE(log.has(qz::WARNING, "", "Fail to retrieve project documents, query fails "));
  EXPECT_TRUE(log.has(qz::WARNING, "", "could not reach the search server at http://127.0.0.1:" +
                                           std::to_string(mPort)));
}

} // namespace
