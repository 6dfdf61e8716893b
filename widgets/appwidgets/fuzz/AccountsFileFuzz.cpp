// Feeds arbitrary bytes to the accounts file reader: the JSON to Qt
// conversion, then each element through an account. Once an account has
// been written and read back (which completes its keys and may give it a
// picture), writing and reading it again must change nothing. The account pictures go to a temporary
// folder of this run (the XDG config folder is moved there).

#include <AppWidgetKit/AccountItem.h>

#include <JsonQtKit/Json2Qt.h>

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QVariantList>
#include <QVariantMap>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QTemporaryDir folder;
  qputenv("XDG_CONFIG_HOME", folder.path().toUtf8());
  static QGuiApplication* application = new QGuiApplication(*argc, *argv);
  (void)application;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QVariantList elements;
  if (!qz::json::Json2Qt::Convert(reinterpret_cast<const char*>(data), size, elements)) return 0;
  for (const QVariant& element : elements) {
    QVariantMap map = element.toMap();
    QVariantMap previous;
    for (int round = 0; round < 3; ++round) {
      kv::client::AccountItem account;
      account.fromVariantMap(map);
      account.cleanupReadMessage();
      previous = map;
      map.clear();
      account.toVariantMap(map);
    }
    if (map != previous) std::abort();
  }
  return 0;
}
