// The claims of a signed-in user come from the directory, and the
// directories file is the user's to edit: the users handler must refuse
// or take any bytes of either, on every cut, and keep its files readable.
// The first byte picks the input, the rest is its text.
#include <LumerisHubTray/DirectoryDatabase.h>
#include <LumerisHubTray/DirectoryItem.h>
#include <LumerisHubTray/HubSettings.h>
#include <LumerisHubTray/UsersHandler.h>

#include <AppWidgetKit/AccountDatabase.h>
#include <AppWidgetKit/AccountItem.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <QzFuzzScratch.h>

#include "EveryCut.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// A few bytes of picture: the account then needs no default picture drawn.
const QVector<char>& picture() {
  static const QVector<char> bytes(16, 'p');
  return bytes;
}

kv::UsersHandler& users() {
  static kv::UsersHandler* handler = [] {
    const std::string folder = qzfuzz::ScratchFolder();
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    QDir().mkpath(kv::HubSettings::HubFolder());
    return new kv::UsersHandler(nullptr, nullptr);
  }();
  return *handler;
}

void signIn(const std::string& claims) {
  kv::UsersHandler& handler = users();
  kv::client::AccountDatabase& accounts = *handler.accountDatabase();
  const std::size_t before = accounts.getAccounts().size();
  QString error;
  const bool accepted = handler.registerAuthenticatedUser("dir.example", 443, "D", QString::fromUtf8(claims.data(),
                                                          static_cast<int>(claims.size())), picture(), false, error);
  check(accepted == error.isEmpty());
  if (!accepted) {
    check(accounts.getAccounts().size() == before);
    return;
  }
  check(handler.currentDirectory().id() == "dir.example_443");
  // Back to the local account alone, so that the file stays small.
  for (const kv::client::AccountItem* account : accounts.getAccounts())
    if (!account->isLocalAccountItem()) {
      accounts.removeAccount(account->getAccountId());
      break;
    }
}

void readDirectories(const std::string& text) {
  kv::UsersHandler& handler = users();
  {
    QFile file(kv::DirectoryDatabase::FilePath());
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.data(), static_cast<qint64>(text.size()));
  }
  kv::DirectoryDatabase list(&handler, nullptr);
  std::size_t storable = 0;
  bool local = false;
  for (const kv::DirectoryItem* item : list.getDirectories()) {
    local = local || item->isLocal();
    storable += item->isLocal() || (!item->directoryHost().isEmpty() && item->directoryPort() >= 0);
  }
  check(local == handler.isLocalAccountAllowed());
  // What is written reads back: the storable entries, in order.
  check(list.writeAccountFile());
  list.readDirectoriesFile();
  check(list.getDirectories().size() == storable);
  // An unreadable input was moved aside by the first write.
  QFile::remove(kv::DirectoryDatabase::FilePath() + ".unreadable");
}

void readOnce(std::uint8_t which, const std::string& text) {
  if (which % 2 == 0)
    signIn(text);
  else
    readDirectories(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static int argc = 1;
  static char name[] = "LumerisHubTrayFuzzUsers";
  static char* argv[] = {name, nullptr};
  // Kept for the whole process: the offscreen platform's screens are not
  // freed when an application object is torn down at exit.
  static QGuiApplication* app = QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
  (void)app;
  // Fewer cuts than the readers' harness: each one writes files and draws.
  hubfuzz::ForEveryCut(data, size, 1u << 14, 48, 16, readOnce);
  return 0;
}
