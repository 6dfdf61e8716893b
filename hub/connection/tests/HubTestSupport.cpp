#include "HubTestSupport.h"

#include <LumerisHubTray/ConnectionHandler.h>
#include <LumerisHubTray/HubSettings.h>
#include <LumerisHubTray/HubWidget.h>
#include <LumerisHubTray/Login.h>
#include <LumerisHubTray/LumerisHubTrayLaunch.h>

#include <HttpKit/HttpKitInit.h>
#include <JsonKit/Json2Variant.h>
#include <qzSystem/qzSystemInit.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace hubtest {

namespace {

std::function<void()> gScenario;

void startScenario() {
  QTimer::singleShot(0, [] {
    if (gScenario) gScenario();
  });
}

} // namespace

std::string PrepareEnvironment() {
  static std::string root;
  if (!root.empty()) return root;
  char pattern[] = "/tmp/hubtest-XXXXXX";
  if (!::mkdtemp(pattern)) return std::string();
  root = pattern;
  // Each test is its own process: the folders go with it.
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  });
  for (const char* sub : {"/home", "/home/.config", "/home/.local", "/home/.local/share", "/run"})
    ::mkdir((root + sub).c_str(), 0700);
  ::setenv("HOME", (root + "/home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root + "/home/.config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root + "/home/.local/share").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
  // The viewer's host program of the build tree is never started by a test:
  // the hub looks for it in a folder that stays empty.
  kv::ConnectionHandler::SetViewerFolder(QString::fromStdString(root + "/viewer"));
  return root;
}

namespace {
template <class Application>
Application* newApplicationIfNone() {
  if (QCoreApplication::instance()) return nullptr;
  if (!std::getenv("DISPLAY")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "LumerisHubTrayTests";
  static char* argv[] = {name, nullptr};
  return new Application(argc, argv);
}
} // namespace

QGuiApplication* NewGuiApplicationIfNone() { return newApplicationIfNone<QGuiApplication>(); }

QApplication* NewWidgetApplicationIfNone() { return newApplicationIfNone<QApplication>(); }

void StartNetwork(const std::string& caFile) {
  if (!caFile.empty()) {
    ::setenv("SSL_CERT_FILE", caFile.c_str(), 1);
    std::string path = QZ_TESTDIRECTORY_BIN;
    path.append(":").append(std::getenv("PATH"));
    ::setenv("PATH", path.c_str(), 1);
    ::setenv("BROWSER", QZ_TESTDIRECTORY_BROWSER, 1);
  }
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    ::unsetenv(name);
  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
  qz::initializeHttpKit(true, qz::http::HNRP_Whatever, qz::http::PP_NoProxy);
}

qz::qzVariant::qzVariantMapImpl DirectoryState() {
  qz::qzVariant::qzVariantMapImpl state;
  const std::string json = ReadFile(QZ_TESTDIRECTORY_STATE);
  qz::json::Json2Variant::Convert(json.data(), json.size(), state);
  return state;
}

void PrepareDirectorySignIn(const std::string& browserLog) {
  if (!std::getenv("QZ_BROWSER_LOG")) ::setenv("QZ_BROWSER_LOG", browserLog.c_str(), 1);
  QDir().mkpath(kv::HubSettings::HubFolder());
  const std::string keys = kv::HubSettings::HubFolder().toStdString() + "/directory.keys";
  WriteFile(keys, ReadFile(QZ_TESTDIRECTORY_KEYS));
  ::chmod(keys.c_str(), 0600);
}

void EndNetwork() {
  qz::terminateHttpKit();
  qz::terminateQzSystem();
}

int RunHub(const std::vector<std::string>& arguments, std::function<void()> scenario) {
  static bool hooked = false;
  if (!hooked) {
    qAddPreRoutine(&startScenario);
    hooked = true;
  }
  gScenario = std::move(scenario);
  std::vector<std::string> strings{"/proc/self/exe"};
  strings.insert(strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : strings) argv.push_back(text.data());
  argv.push_back(nullptr);
  const int result = launchHub(static_cast<int>(strings.size()), argv.data());
  gScenario = nullptr;
  return result;
}

bool WaitFor(const std::function<bool()>& predicate, int limitMs) {
  QElapsedTimer clock;
  clock.start();
  while (!predicate()) {
    if (clock.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

kv::HubWidget* WaitForHubWidget() {
  kv::HubWidget* found = nullptr;
  WaitFor([&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* hub = qobject_cast<kv::HubWidget*>(widget);
      if (hub && hub->loginPage()) found = hub;
    }
    return found != nullptr;
  });
  return found;
}

void SendAction(kv::HubWidget* widget, const QString& action) { Q_EMIT widget->actionCalled(action); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

void WriteHubSettings(const std::vector<std::pair<QString, QString>>& entries) {
  QSettings settings(kv::HubSettings::HubSettingsPath(), QSettings::IniFormat);
  settings.setIniCodec("UTF-8");
  for (const auto& [key, value] : entries) settings.setValue(key, value);
  settings.sync();
  ASSERT_EQ(settings.status(), QSettings::NoError);
}

} // namespace hubtest
