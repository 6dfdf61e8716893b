#pragma once

// A QApplication and a hub controller (with its handler, users handler and
// directory list) for the tests of the hub's windows, which build their
// own pages on them. Each test gets a fresh controller in state 1 or 2,
// reading the directories file and the local manager settings the test
// wrote before `makeController`.

#include "HubTestSupport.h"

#include <LumerisHubTray/ConnectionHandler.h>
#include <LumerisHubTray/DirectoryItem.h>
#include <LumerisHubTray/HubController.h>
#include <LumerisHubTray/HubSettings.h>
#include <LumerisHubTray/HubWidget.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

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
};
