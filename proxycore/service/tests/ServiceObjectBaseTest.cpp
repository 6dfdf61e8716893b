/*
 * Drives a small service through its settings, logging and execution, and reads the outcome from
 * the log file and from counters. Constructing a service makes its folder. The settings are read
 * from data.ini in that folder at the first logging call or execution, and they then set up the
 * process-wide qzLog with its file and levels. As that logger is shared by all services and tests
 * in the process, the fixture has to put it back after each test.
 */
#include "ServiceTestSupport.h"

#include "QzLogCapture.h"
#include "ServiceLogSetup.h"

#include <DaemonRelayCore/ServiceObjectBase.h>

#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzIniFile.h>
#include <qzSystem/qzLog.h>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A service whose steps do nothing but report: preparation returns the code given to the
// constructor, execution returns 5 and counts its runs, and the settings hook counts its calls.
// The base class's protected path and execution functions are made public for the tests.
class Service : public kv::ServiceObjectBase {
public:
  explicit Service(const std::string& name, int prepared = 0) : ServiceObjectBase(name, 9), mPrepared(prepared) {}
  using ServiceObjectBase::GetInfoFilePathUtf8;
  using ServiceObjectBase::waitForExecution;

  int serviceOperation1() override { return 0; }
  int prepareExecution() override { return mPrepared; }
  int serviceOperation3() override { return 0; }
  int execute() override { return ++mExecuted, 5; }
  int serviceOperation5() override { return 0; }
  void onSettingsLoaded() override { ++mSettingsLoaded; }

  const std::string& infoFolder() const { return mInfoFolder; }
  const qz::qzVariant::qzVariantMapImpl& settings() const { return mSettings; }

  int mPrepared;
  int mExecuted = 0;
  int mSettingsLoaded = 0;
};

// Each test names a service of its own under the common application-data
// folder (/var/lib for root) and removes its folder afterwards; the
// logger's file and levels come back as they were.
class ServiceObjectBaseTest : public servicetest::ScratchTest {
protected:
  // The process id in the name keeps runs at the same time apart, since the folder lies in a place
  // shared by the whole machine and not in the scratch folder.
  void SetUp() override {
    ScratchTest::SetUp();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    mName = std::string("qzServiceKitTest.") + info->name() + "." + std::to_string(::getpid());
    mServiceFolder = qz::qzDirUtils::GetCommonAppDataFolderUtf8() + "/" + mName;
  }
  // The file handler goes first, because the log file it writes to usually lies in one of the
  // folders deleted below.
  void TearDown() override {
    qz::qzLog& log = qz::qzLog::edit();
    log.removeFileHandler();
    log.setLogTypeEnabled(qz::DEBUG, true);
    log.setDebugSubTypeEnabled("esriver", true);
    std::error_code ignored;
    fs::remove_all(mServiceFolder, ignored);
    ScratchTest::TearDown();
  }
  // Creates the folder itself, as tests call this before a service exists to make it.
  void writeSettings(const std::string& text) {
    fs::create_directories(mServiceFolder);
    WriteFile(mServiceFolder / "data.ini", text);
  }

  std::string mName;
  fs::path mServiceFolder;
};

TEST_F(ServiceObjectBaseTest, TheFirstLoggingCallLoadsTheSettingsOnceAndInstallsTheLog) {
  writeSettings("[General]\nenablediag=false\n");
  Service service(mName);
  EXPECT_EQ(service.infoFolder(), mServiceFolder.string());
  EXPECT_TRUE(fs::is_directory(mServiceFolder));
  // Construction made the folder but read nothing: loading waits for the first call that needs the
  // settings.
  EXPECT_EQ(service.mSettingsLoaded, 0);
  service.informationLog("service started");
  EXPECT_EQ(service.mSettingsLoaded, 1);
  const fs::path logFile = mServiceFolder / (mName + ".txt");
  EXPECT_EQ(qz::qzLog::get().getCurrentLogFileNameUtf8(), logFile.string());
  EXPECT_NE(ReadFile(logFile).find("INFO : "), std::string::npos);
  EXPECT_NE(ReadFile(logFile).find(" service started\r\n"), std::string::npos);
  EXPECT_EQ(Mode(logFile) & 0002, 0u);

  // Never reloaded: a changed file is not read again.
  writeSettings("[General]\nlogfile=" + (mFolder / "other.txt").string() + "\n");
  service.criticalLog("second line");
  // Execution is another way into the settings, and it does not load them a second time either.
  EXPECT_EQ(service.waitForExecution(), 5);
  EXPECT_EQ(service.mSettingsLoaded, 1);
  EXPECT_EQ(qz::qzLog::get().getCurrentLogFileNameUtf8(), logFile.string());
  EXPECT_NE(ReadFile(logFile).find("CRITICAL : "), std::string::npos);
  EXPECT_FALSE(fs::exists(mFolder / "other.txt"));

  // The system-log call loads the settings too, and writes to the system
  // log only.
  Service other(mName);
  qztest::LogCapture log;
  // This second service reads the file as changed above, so its log would go to other.txt. That is
  // why the text is looked for there as well as in the capture.
  other.criticalSystemLog("qzServiceKitTest", "for the system log");
  EXPECT_EQ(other.mSettingsLoaded, 1);
  EXPECT_EQ(log.count("for the system log"), 0);
  EXPECT_EQ(ReadFile(mFolder / "other.txt").find("for the system log"), std::string::npos);
}

TEST_F(ServiceObjectBaseTest, SettingsThatAreMissingOrUnreadableLeaveTheLoggerAlone) {
  {
    Service service(mName);
    // Settings are optional: without a file the service still executes, the settings hook is not
    // called and no log file is installed.
    EXPECT_EQ(service.waitForExecution(), 5);
    EXPECT_EQ(service.mSettingsLoaded, 0);
    EXPECT_EQ(qz::qzLog::get().getCurrentLogFileNameUtf8(), "");
  }
  // A directory in place of the file exists but cannot be read as one. Unlike a missing file, this
  // is worth a warning.
  fs::create_directories(mServiceFolder / "data.ini");
  qztest::LogCapture log;
  Service service(mName);
  service.criticalLog("x");
  EXPECT_EQ(service.mSettingsLoaded, 0);
  EXPECT_TRUE(log.has(qz::WARNING, "", "Fail to load settings from '" + (mServiceFolder / "data.ini").string() + "'"));
  EXPECT_EQ(qz::qzLog::get().getCurrentLogFileNameUtf8(), "");
}

TEST_F(ServiceObjectBaseTest, TheSettingsChooseTheLogFileLevelsAndBackups) {
  const fs::path chosen = mFolder / "chosen.log";
  writeSettings("[General]\nlogfile=" + chosen.string() + "\nenablediag=true\ndebuglogtypeblacklist=\"esriver cdb\"\n");
  // Switched off beforehand, so that finding it on afterwards can be credited to enablediag=true.
  qz::qzLog::edit().setLogTypeEnabled(qz::DEBUG, false);
  Service service(mName);
  service.informationLog("to the chosen file");
  EXPECT_EQ(qz::qzLog::get().getCurrentLogFileNameUtf8(), chosen.string());
  EXPECT_NE(ReadFile(chosen).find("to the chosen file"), std::string::npos);
  EXPECT_TRUE(qz::qzLog::get().isLogTypeEnabled(qz::DEBUG));
  EXPECT_FALSE(qz::qzLog::edit().isDebugSubTypeEnabled("esriver"));

  struct Case {
    const char* settings;
    std::int32_t backups;
  };
  // Without the key the count is 20; otherwise it is held between 2 and 128. So 0, 1 and -5 give
  // 2, 7 stays 7, and 500 gives 128. 99999999999 does not fit in 32 bits and must end at the upper
  // bound, not wrap around.
  const Case cases[] = {{"", 20}, {"logrotatecount=0", 2}, {"logrotatecount=1", 2}, {"logrotatecount=2", 2},
                        {"logrotatecount=7", 7}, {"logrotatecount=-5", 2}, {"logrotatecount=500", 128},
                        {"logrotatecount=99999999999", 128}};
  for (const Case& c : cases) {
    WriteFile(mFolder / "case.ini", std::string("[General]\n") + c.settings + "\n");
    qz::qzVariant::qzVariantMapImpl settings;
    ASSERT_TRUE(qz::LoadIniFile((mFolder / "case.ini").string(), settings));
    // None of the cases names a log file, so the path is built from the folder and the name:
    // "/logs" and "N" give "/logs/N.txt".
    const kv::impl::ServiceLogSetup setup = kv::impl::ServiceLogSetup::FromSettings(settings, "/logs", "N");
    EXPECT_EQ(setup.mBackups, c.backups) << c.settings;
    EXPECT_EQ(setup.mFile, "/logs/N.txt") << c.settings;
  }
}

TEST_F(ServiceObjectBaseTest, ExecutionStopsAtAPreparationThatFails) {
  struct Case {
    int prepared;
    int result;
    int executed;
  };
  // Any preparation code other than 0, negative ones included, is returned as the result and
  // execute() is not reached. With 0 the result is the 5 of execute().
  for (const Case& c : {Case{0, 5, 1}, Case{3, 3, 0}, Case{-1, -1, 0}}) {
    Service service(mName, c.prepared);
    EXPECT_EQ(service.waitForExecution(), c.result) << c.prepared;
    EXPECT_EQ(service.mExecuted, c.executed) << c.prepared;
  }
}

TEST_F(ServiceObjectBaseTest, InfoFilePathsReadBackSlashesAsSeparators) {
  const std::string root = mFolder.string();
  EXPECT_EQ(Service::GetInfoFilePathUtf8(root + "\\a\\b"), root + "/a/b/data.ini");
  EXPECT_EQ(Service::GetInfoFilePathUtf8(root + "/a/b/"), root + "/a/b/data.ini");
  EXPECT_TRUE(fs::is_directory(mFolder / "a/b"));
  WriteFile(mFolder / "file", "");
  // The parent is a plain file, so the folder cannot be made and the path comes back empty.
  EXPECT_EQ(Service::GetInfoFilePathUtf8(root + "/file/sub"), "");
}

TEST_F(ServiceObjectBaseTest, CopiesCarryTheSettingsAndKeepTheSystemLibraryStarted) {
  writeSettings("[General]\ncustom=1\n");
  Service original(mName);
  original.informationLog("loaded");
  {
    Service copy(original);
    // The fallback is 0, so reading 1 shows that the copy holds the loaded settings.
    EXPECT_EQ(copy.settings().getValue("custom", qz::qzVariant(0)).toInteger(), 1);
    copy.informationLog("from the copy");
    EXPECT_EQ(copy.mSettingsLoaded, 1); // copied, not loaded again
  }
  // The copy's end terminated only what it had started.
  qztest::LogCapture log;
  // The copy has been destroyed by now. If its destructor had shut down more than its own share,
  // this line would not reach the capture.
  original.criticalLog("still logging");
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "still logging"));
}

} // namespace
