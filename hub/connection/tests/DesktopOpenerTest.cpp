// Handing URLs to the desktop. The desktop's programs are stand-ins: shell
// scripts named xdg-open and "browser" in a folder of the test's own, which
// becomes the whole search path, each appending its name and arguments to a
// log file.
#include "HubTestSupport.h"

#include <LumerisHubTray/DesktopOpener.h>
#include <LumerisHubTray/NetworkThread.h>

#include <HttpKit/HttpConnectionPool.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include <pthread.h>
#include <sys/stat.h>

namespace {

using kv::DesktopOpener;

// A child made by fork while this is set sleeps this long before anything
// else, as one does that needs a lock another thread held at the fork.
constexpr int kForkedChildHoldSec = 6;
std::atomic<bool> gHoldForkedChildren{false};

void holdForkedChild() {
  if (!gHoldForkedChildren.load()) return;
  timespec rest{kForkedChildHoldSec, 0};
  while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

class DesktopOpenerTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    static const bool registered = ::pthread_atfork(nullptr, nullptr, &holdForkedChild) == 0;
    ASSERT_TRUE(registered);
    sApplication = hubtest::NewGuiApplicationIfNone();
  }
  static void TearDownTestSuite() {
    delete sApplication;
    sApplication = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(mFolder.isValid());
    mLog = mFolder.filePath(QStringLiteral("opened.log")).toStdString();
    const char* path = std::getenv("PATH");
    mPath = path ? path : "";
    const char* browser = std::getenv("BROWSER");
    mHadBrowser = browser != nullptr;
    if (browser) mBrowser = browser;
    ::setenv("PATH", mFolder.path().toLocal8Bit().constData(), 1);
    ::unsetenv("BROWSER");
  }
  void TearDown() override {
    gHoldForkedChildren.store(false);
    ::setenv("PATH", mPath.c_str(), 1);
    if (mHadBrowser)
      ::setenv("BROWSER", mBrowser.c_str(), 1);
    else
      ::unsetenv("BROWSER");
  }

  /// A program of the folder that logs "name argument...".
  std::string writeProgram(const char* name) {
    const std::string path = mFolder.filePath(QLatin1String(name)).toStdString();
    hubtest::WriteFile(path,
                       "#!/bin/sh\necho \"" + std::string(name) + " $*\" >> '" + mLog + "'\n");
    ::chmod(path.c_str(), 0755);
    return path;
  }
  std::string waitForLog() {
    hubtest::WaitFor([&] { return !hubtest::ReadFile(mLog).empty(); });
    return hubtest::ReadFile(mLog);
  }

  static inline QGuiApplication* sApplication = nullptr;
  QTemporaryDir mFolder;
  std::string mLog;
  std::string mPath;
  std::string mBrowser;
  bool mHadBrowser = false;
};

/// xdg-open first; a web page goes to BROWSER's command when xdg-open is
/// missing, a local file does not; with neither, the error says so. The URL
/// is one argument, encoded; one without a scheme, which a program could
/// take for an option, is refused.
TEST_F(DesktopOpenerTest, TheFirstProgramThatStartsGetsTheEncodedUrl) {
  const QUrl page(QStringLiteral("https://dir.example/a b?x=1&t=%2F"));
  const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/the manual.pdf"));
  const QUrl accented = QUrl::fromLocalFile(QString::fromUtf8("/tmp/r\xC3\xA9sum\xC3\xA9 1.log"));
  // In browser, "@" stands for the stand-in browser's path; null: BROWSER unset.
  struct Case {
    bool opener;
    const char* browser;
    QUrl url;
    const char* logged;
    const char* error;
  };
  const char* const neither = "Neither xdg-open nor the browser named by BROWSER could be started";
  const char* const invalid = "The address to open is not a valid absolute URL";
  const Case cases[] = {
      {true, "@", page, "xdg-open https://dir.example/a%20b?x=1&t=%2F\n", ""},
      {false, "@", page, "browser https://dir.example/a%20b?x=1&t=%2F\n", ""},
      {true, nullptr, file, "xdg-open file:///tmp/the%20manual.pdf\n", ""},
      {true, nullptr, accented, "xdg-open file:///tmp/r%C3%A9sum%C3%A9%201.log\n", ""},
      {false, "@", file, "", "xdg-open could not be started"},
      {false, nullptr, page, "", neither},
      {false, "", page, "", neither},
      {false, "@ --new-window", page, "browser --new-window https://dir.example/a%20b?x=1&t=%2F\n",
       ""},
      {false, "no-such-browser: :@ -u %s -x", page,
       "browser -u https://dir.example/a%20b?x=1&t=%2F -x\n", ""},
      {true, "@", QUrl(QStringLiteral("--help")), "", invalid},
      {true, "@", QUrl(), "", invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.opener ? "opener " : "") + "BROWSER=" +
                 (c.browser ? c.browser : "(unset) ") + " " + c.url.toString().toStdString());
    std::remove(mLog.c_str());
    const std::string opener = mFolder.filePath(QStringLiteral("xdg-open")).toStdString();
    std::remove(opener.c_str());
    if (c.opener) writeProgram("xdg-open");
    const std::string browser = writeProgram("browser");
    if (c.browser) {
      std::string value = c.browser;
      const std::string::size_type at = value.find('@');
      if (at != std::string::npos) value.replace(at, 1, browser);
      ::setenv("BROWSER", value.c_str(), 1);
    } else {
      ::unsetenv("BROWSER");
    }
    QString error;
    EXPECT_EQ(DesktopOpener::Open(c.url, error), *c.error == '\0');
    EXPECT_EQ(error.toStdString(), c.error);
    if (*c.logged)
      EXPECT_EQ(waitForLog(), c.logged);
    else
      EXPECT_EQ(hubtest::ReadFile(mLog), "");
  }
}

/// The sign-in page reaches the browser from the GUI thread at once, even
/// when a copy of the hub made by fork would first wait for a lock that
/// another thread held (the allocator's under the sanitizers): the opener is
/// spawned, and nothing of the hub runs before it starts.
TEST_F(DesktopOpenerTest, TheSignInPageOpensAlthoughAForkedCopyWouldWait) {
  writeProgram("xdg-open");
  qz::http::HttpConnectionPool pool;
  qz::qzMultithreadTemplateHolder<std::string> token;
  auto thread = std::make_unique<kv::NetworkThread>(&pool, token);
  Q_EMIT thread->openBrowser(
      QStringLiteral("https://dir.example/directoryapi/directorysession/authenticate"));
  gHoldForkedChildren.store(true);
  QElapsedTimer clock;
  clock.start();
  QCoreApplication::processEvents();
  const qint64 elapsedMs = clock.elapsed();
  gHoldForkedChildren.store(false);
  EXPECT_LT(elapsedMs, kForkedChildHoldSec * 1000 / 2);
  EXPECT_EQ(waitForLog(),
            "xdg-open https://dir.example/directoryapi/directorysession/authenticate\n");
}

} // namespace
