#pragma once

// A QApplication and a hub controller (with its handler, users handler and
// directory list) for the tests of the hub's windows, which build their
// own pages on them or use the controller's (`startWindows`). Each test
// gets a fresh controller in state 1 or 2, reading the directories file and
// the local manager settings the test wrote before `makeController`; a
// sign-in at an unreachable directory whose answers are handed to the
// handler's slots brings state 3 with a build list of the test's.

#include "HubTestSupport.h"

#include <LumerisHubTray/ConnectionHandler.h>
#include <LumerisHubTray/DirectoryItem.h>
#include <LumerisHubTray/HubController.h>
#include <LumerisHubTray/HubSettings.h>
#include <LumerisHubTray/HubWidget.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

namespace hubtest {

/// One entry of a directory's build list; "download" and "haspack" as given.
inline std::string BuildJson(const char* key, const char* projectId, const char* projectName, const char* date,
                             bool mayDownload = false, bool hasPack = false) {
  return std::string("\"") + key + "\":{\"buildid\":\"" + key + "\",\"buildcomment\":\"Build " + key +
         "\",\"generationdate\":\"" + date + "\",\"projectid\":\"" + projectId + "\",\"projectcomment\":\"" +
         projectName + "\",\"tags\":[],\"download\":" + (mayDownload ? "true" : "false") +
         ",\"haspack\":" + (hasPack ? "true" : "false") + "}";
}

/// A directory's build list of those entries, without tags or teams.
inline QString BuildListJson(std::initializer_list<std::string> builds) {
  std::string json = "{\"builds\":{";
  const char* separator = "";
  for (const std::string& entry : builds) {
    json += separator + entry;
    separator = ",";
  }
  return QString::fromStdString(json + "},\"tags\":[],\"teams\":{}}");
}

/// A few rounds of events: queued connections between the windows arrive.
inline void Settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

} // namespace hubtest

class HubWindowsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    hubtest::PrepareEnvironment();
    hubtest::StartNetwork(std::string());
    sApplication = hubtest::NewWidgetApplicationIfNone();
  }
  static void TearDownTestSuite() {
    delete sApplication;
    sApplication = nullptr;
    hubtest::EndNetwork();
  }

  void SetUp() override {
    ASSERT_TRUE(mFolder.isValid());
    mLocalSettings = mFolder.filePath(QStringLiteral("local/Settings.ini"));
    QFile::remove(kv::HubSettings::HubSettingsPath());
  }
  void TearDown() override { mController.reset(); }

  /// The local VAZ manager as installed (a port) at a version, or absent.
  void writeLocalManager(bool installed, const QString& version) {
    QDir().mkpath(mFolder.filePath(QStringLiteral("local")));
    QFile::remove(mLocalSettings);
    if (!installed) return;
    hubtest::WriteFile(mLocalSettings.toStdString(),
                       "[localserver]\npgport=5432\nversion=" + version.toStdString() + "\n");
    // Qt's settings keep a file read by path and read it again only when its
    // size or modification time changed: two versions of one length written
    // within one tick of the file system's clock would read as the first.
    static qint64 writes = 0;
    QFile file(mLocalSettings);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000 + ++writes),
                                 QFileDevice::FileModificationTime));
  }

  kv::ConnectionHandler* makeController() {
    mController = std::make_unique<kv::HubController>(
        mLocalSettings, kv::HubSettings::HubSettingsPath(), QString());
    // The controller shows its own window; these tests build their pages.
    mController->hubWidget()->hide();
    QString error;
    mController->connectionHandler()->start(error);
    return mController->connectionHandler();
  }

  /// The controller with its windows built, the handler in state 1 or 2.
  kv::ConnectionHandler* startWindows(const QString& blockId) {
    mController = std::make_unique<kv::HubController>(mLocalSettings, kv::HubSettings::HubSettingsPath(), blockId);
    mHandler = mController->connectionHandler();
    QString error;
    mHandler->start(error);
    EXPECT_TRUE(hubtest::WaitFor([this] { return mController->hubWidget()->generalFrame() != nullptr; }));
    hubtest::Settle();
    return mHandler;
  }

  /// Signs a directory account in with the given build list at an entry
  /// "Corp" on 127.0.0.1:port (that the answers are handed to): state 3.
  void signIn(const QString& list, int port = 1) {
    QString error;
    ASSERT_TRUE(mHandler->connectDirectory(directory(QStringLiteral("Corp"), port), 1, false, error))
        << error.toStdString();
    mHandler->onAuthenticated(QString::fromUtf8(R"({"sub":"u-1","preferred_username":"Ann"})"), {}, 3600, 600,
                              QString());
    mHandler->onbuildListRetrieved(list, QString());
    ASSERT_EQ(mHandler->currentState(), 3);
    hubtest::Settle();
  }

  static kv::DirectoryItem directory(const QString& name, int port) {
    kv::DirectoryItem item(false);
    item.setName(name);
    item.setDirectoryAddress(QStringLiteral("127.0.0.1"), port);
    return item;
  }

  /// Closes the next modal box from the event loop, keeping its message.
  static void closeNextModal(QString& message) {
    QTimer::singleShot(50, [&message] {
      QWidget* box = QApplication::activeModalWidget();
      ASSERT_NE(box, nullptr);
      if (auto* label = box->findChild<QLabel*>(QStringLiteral("messageLabel")))
        message = label->text();
      box->close();
    });
  }

  static inline QApplication* sApplication = nullptr;
  QTemporaryDir mFolder;
  QString mLocalSettings;
  std::unique_ptr<kv::HubController> mController;
  /// The controller's handler once `startWindows` ran.
  kv::ConnectionHandler* mHandler = nullptr;
};
