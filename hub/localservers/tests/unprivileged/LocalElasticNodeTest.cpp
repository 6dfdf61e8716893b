/*
 * Runs a LocalElasticNode through its life against a fake Java program: configure, start, wait for
 * health, kill. The fixture gives the node a scratch folder, a free port and hooks that point back
 * into the fixture, and it steers the fake through environment variables that must be set before
 * the start. The tests then compare the files written, the command line the fake recorded, the
 * process state and the port. A test that needs a running node has to call installJava() first.
 */
#include "LocalServersTestSupport.h"

#include <LumerisHubTray/JvmOptionsReader.h>
#include <LumerisHubTray/LocalElasticNode.h>
#include <QzLogCapture.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

using localserverstest::ReadFile;
using localserverstest::WriteFile;
using namespace std::chrono_literals;

// The node of one test in a scratch folder, its "java" the fake of
// tests/fake_java.py (no Java 8 runtime and no search server can be
// installed here), which serves tools/es_standin_run.py on the node's port.
class LocalElasticNodeTest : public testing::Test {
protected:
  // The environment outlives a test within one process, so the health plan and exit code of an
  // earlier test are cleared here.
  void SetUp() override {
    kv::LocalServerHooks hooks;
    hooks.mAbort = &mAbort;
    hooks.mStartingTooLong = [this] { ++mTooLong; };
    mNode = std::make_unique<kv::LocalElasticNode>(hooks);
    mNode->setSettings({mScratch.databasePath(), mScratch.serverPath(), localserverstest::FreePort()});
    ::setenv("QZ_FAKE_JAVA_ARGV", argvFile().c_str(), 1);
    ::setenv("QZ_ES_STANDIN_RUNNER", QZ_ES_STANDIN_RUNNER, 1);
    ::unsetenv("QZ_FAKE_JAVA_HEALTH");
    ::unsetenv("QZ_FAKE_JAVA_EXIT");
  }
  // Writes a shell script as the java program. Its exec replaces the shell with Python, so the
  // process the node started is the fake itself and not a parent of it, and the quoted "$@" passes
  // arguments with blanks unchanged.
  void installJava() {
    const std::string bin = mScratch.serverPath() + "/jdk1.8.0_222/bin";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(mNode->elasticHome() + "/bin");
    std::string script = "#!/bin/sh\nexec python3 ";
    script += QZ_FAKE_JAVA;
    script += " \"$@\"\n";
    WriteFile(bin + "/java", script, 0755);
  }
  std::string argvFile() const { return mScratch.root() + "/java.argv"; }
  // The fake writes its arguments some time after the start, so this polls for the file for up to
  // 100 times 50 ms, about 5 s, before it parses the JSON array.
  std::vector<std::string> javaArguments() const {
    std::vector<std::string> out;
    for (int tries = 0; tries < 100 && !std::filesystem::exists(argvFile()); ++tries) std::this_thread::sleep_for(50ms);
    const QJsonArray list = QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(argvFile()))).array();
    for (const auto& value : list) out.push_back(value.toString().toStdString());
    return out;
  }
  // The order matters and the chain stops at the first failure, so false alone does not tell which
  // step failed.
  bool startAndWait(std::chrono::milliseconds bound) {
    return mNode->configureElastic() && mNode->startElastic() && mNode->waitElasticHealthy(bound);
  }

  // Members are destroyed in reverse order: the node goes first, while the folder, the abort flag
  // and the counter its hooks refer to still exist.
  localserverstest::ScratchFolder mScratch;
  // Atomic because a test sets it from a second thread while the node is waiting.
  std::atomic<bool> mAbort{false};
  int mTooLong = 0;
  std::unique_ptr<kv::LocalElasticNode> mNode;
};

TEST_F(LocalElasticNodeTest, FirstStartMakesTheNodeAndItsCommandLine) {
  installJava();
  ASSERT_TRUE(startAndWait(20s));
  EXPECT_EQ(mTooLong, 0);
  const std::string root = mScratch.databasePath() + "/elasticsearch";
  for (const char* folder : {"/config", "/logs", "/database", "/tmp"})
    EXPECT_TRUE(std::filesystem::is_directory(root + folder)) << folder;
  struct stat info {};
  ASSERT_EQ(::stat((root + "/tmp").c_str(), &info), 0);
  // The mask drops the file type bits; the temporary folder must be open to its owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  const std::string config = mNode->elasticConfigFolder();
  const std::string port = std::to_string(mNode->getSettings().mHttpPort);
  std::string yml = kv::LocalElasticNode::Resource("elasticsearch.yml");
  // Two %1 and one %2. Each replace below takes the first one left, so the second search for %1
  // finds the other place.
  ASSERT_EQ(std::count(yml.begin(), yml.end(), '%'), 3);
  yml.replace(yml.find("%1"), 2, root);
  yml.replace(yml.find("%1"), 2, root);
  yml.replace(yml.find("%2"), 2, port);
  EXPECT_EQ(ReadFile(config + "/elasticsearch.yml"), yml);
  // The resource has \r\n line ends, and filling in the port must keep them.
  EXPECT_NE(yml.find("http.port: " + port + "\r\n"), std::string::npos);
  EXPECT_EQ(ReadFile(config + "/log4j2.properties"), kv::LocalElasticNode::Resource("log4j2.properties"));
  EXPECT_EQ(ReadFile(config + "/jvm.options"), kv::LocalElasticNode::Resource("jvm.options"));

  std::vector<std::string> expected =
      kv::JvmOptionsReader::Read(kv::LocalElasticNode::Resource("jvm.options"), mNode->javaTemporaryFolder());
  // The list comes from the same reader the node can use, so its size is checked to keep an empty
  // result from passing.
  ASSERT_EQ(expected.size(), 18u);
  EXPECT_EQ(std::count(expected.begin(), expected.end(), "-Djava.io.tmpdir=" + root + "/tmp"), 1);
  const std::string home = mScratch.serverPath() + "/elasticsearch-6.8.23";
  expected.insert(expected.end(), {"-Delasticsearch", "-Des-foreground=yes", "-Des.path.home=" + home,
                                   "-Des.path.conf=" + config, "-cp", home + "/lib/*",
                                   "org.elasticsearch.bootstrap.Elasticsearch"});
  const std::vector<std::string> arguments = javaArguments();
  EXPECT_EQ(arguments, expected);
  for (const std::string& argument : arguments) {
    // rfind with position 0 looks at the start alone, so this says that the argument does not
    // begin with the prefix.
    EXPECT_NE(argument.rfind("8:", 0), 0u);
    EXPECT_NE(argument.rfind("9-:", 0), 0u);
  }
}

TEST_F(LocalElasticNodeTest, FilesFollowTheSettingsAndAnEditedJvmOptionsIsKept) {
  installJava();
  ASSERT_TRUE(mNode->configureElastic());
  const std::string yml = mNode->elasticConfigFolder() + "/elasticsearch.yml";
  struct stat before {};
  ASSERT_EQ(::stat(yml.c_str(), &before), 0);
  ASSERT_TRUE(mNode->configureElastic());
  struct stat same {};
  ASSERT_EQ(::stat(yml.c_str(), &same), 0);
  // Equal inode numbers show that the second configure did not put a new file in place of the
  // first.
  EXPECT_EQ(same.st_ino, before.st_ino) << "an unchanged file was rewritten";

  // The new port is set after the files exist, so the next configure has to renew
  // elasticsearch.yml and yet leave the edited jvm.options alone.
  kv::LocalElasticNode::Settings moved = mNode->getSettings();
  moved.mHttpPort = localserverstest::FreePort();
  mNode->setSettings(moved);
  const std::string options = mNode->elasticConfigFolder() + "/jvm.options";
  std::string edited = kv::LocalElasticNode::Resource("jvm.options");
  edited.replace(edited.find("-Xmx1g"), 6, "-Xmx3g");
  WriteFile(options, edited);
  ASSERT_TRUE(startAndWait(20s)); // answers on the new port
  EXPECT_NE(ReadFile(yml).find("http.port: " + std::to_string(moved.mHttpPort) + "\r\n"), std::string::npos);
  EXPECT_EQ(ReadFile(options), edited);
  const std::vector<std::string> arguments = javaArguments();
  EXPECT_EQ(std::count(arguments.begin(), arguments.end(), "-Xmx3g"), 1);
  EXPECT_EQ(std::count(arguments.begin(), arguments.end(), "-Xmx1g"), 0);
}

// A health plan for the fake, the longest wait, and the expected result with the number of calls
// to the starting-too-long hook.
struct HealthCase {
  const char* plan;
  std::chrono::milliseconds bound;
  bool healthy;
  int tooLong;
};

TEST_F(LocalElasticNodeTest, HealthWait) {
  installJava();
  const std::vector<HealthCase> cases = {
      {"yellow", 20s, true, 0},
      {"green", 20s, true, 0},
      {"red:3,green", 20s, true, 1},
      {"red", 3s, false, 1}, // never usable: the bound ends the wait
  };
  for (const HealthCase& c : cases) {
    ::setenv("QZ_FAKE_JAVA_HEALTH", c.plan, 1);
    // The cases share one fixture, so the count would otherwise carry over.
    mTooLong = 0;
    EXPECT_EQ(startAndWait(c.bound), c.healthy) << c.plan;
    EXPECT_EQ(mTooLong, c.tooLong) << c.plan;
    // A wait that ran out does not drop the process; it is held until killElastic(), which also
    // clears the way for the next case on the same port.
    EXPECT_TRUE(mNode->hasProcess()) << c.plan;
    mNode->killElastic();
    EXPECT_FALSE(mNode->hasProcess());
  }
}

TEST_F(LocalElasticNodeTest, AnAbortEndsTheWait) {
  installJava();
  ::setenv("QZ_FAKE_JAVA_HEALTH", "red", 1);
  ASSERT_TRUE(mNode->configureElastic() && mNode->startElastic());
  // Sets the flag half a second into the wait, from outside the waiting thread.
  std::thread cancel([this] {
    std::this_thread::sleep_for(500ms);
    mAbort = true;
  });
  const auto started = std::chrono::steady_clock::now();
  // EXPECT and not ASSERT: returning before the join would destroy a joinable thread, which ends
  // the whole program.
  EXPECT_FALSE(mNode->waitElasticHealthy(60s));
  cancel.join();
  // Half of the 60 s bound, so a pass means that the abort ended the wait and not the bound.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
}

TEST_F(LocalElasticNodeTest, ADeadNodeEndsTheWaitAndIsForgotten) {
  installJava();
  ::setenv("QZ_FAKE_JAVA_EXIT", "1", 1);
  ASSERT_TRUE(mNode->configureElastic() && mNode->startElastic());
  EXPECT_FALSE(mNode->waitElasticHealthy(20s));
  EXPECT_FALSE(mNode->hasProcess());
  // With the process forgotten, another wait fails as well.
  EXPECT_FALSE(mNode->waitElasticHealthy(20s));
}

TEST_F(LocalElasticNodeTest, KillingEndsTheNode) {
  installJava();
  ASSERT_TRUE(startAndWait(20s));
  const unsigned port = mNode->getSettings().mHttpPort;
  // Shows that the port was served before the kill, so the check after it means something.
  EXPECT_TRUE(localserverstest::Listens(port));
  mNode->killElastic();
  EXPECT_FALSE(mNode->hasProcess());
  EXPECT_FALSE(localserverstest::Listens(port));
}

// installJava() is left out on purpose: configuring still succeeds, while the start fails with one
// log line and no jvm.options is left behind.
TEST_F(LocalElasticNodeTest, WithoutJavaNothingStarts) {
  qztest::LogCapture log;
  ASSERT_TRUE(mNode->configureElastic());
  EXPECT_FALSE(mNode->startElastic());
  EXPECT_EQ(log.count("Java is not installed"), 1);
  EXPECT_FALSE(mNode->hasProcess());
  EXPECT_FALSE(std::filesystem::exists(mNode->elasticConfigFolder() + "/jvm.options"));
}

} // namespace
