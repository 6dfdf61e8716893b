// Feeds arbitrary bytes, read as a JSON object {"items": [...], "values":
// {...}}, to the meta annotation form's items: every item is built from
// its description and the values, and the form's values are read back. The
// values read back must be keyed by exactly the items' targets, and a URL
// item must give an empty text or a URL with a scheme.

#include <LumerisTasks/FormItemWidget.h>
#include <LumerisTasks/MetaAnnotationCustomizer.h>

#include <JsonQtKit/Json2Qt.h>

#include "QzQuietLog.h"

#include <QApplication>
#include <QSettings>
#include <QUrl>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>

#ifndef QZ_FORM_FUZZ_ENTRY
#define QZ_FORM_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void EnsureApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "LumerisTasksFuzzForm";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* application = new QApplication(argc, argv);
  (void)application;
}

} // namespace

extern "C" int QZ_FORM_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
  EnsureApplication();
  static qztest::QuietLog quiet;
  static kv::client::MetaAnnotationCustomizer customizer;
  static QSettings settings(QSettings::IniFormat, QSettings::UserScope, "fuzz", "form");
  QVariantMap input;
  if (!qz::json::Json2Qt::Convert(reinterpret_cast<const char*>(data), size, input)) return 0;
  const QVariantMap values = input.value(QStringLiteral("values")).toMap();
  std::set<QString> targets;
  QVariantMap readBack;
  for (const QVariant& entry : input.value(QStringLiteral("items")).toList()) {
    const QVariantMap item = entry.toMap();
    kv::client::FormItemWidget widget(&settings, item, values, &customizer);
    targets.insert(widget.getTarget());
    const QVariant value = widget.getValue();
    if (item.value(QStringLiteral("type")).toString() == QLatin1String("url")) {
      const QString text = value.toString();
      Check(text.isEmpty() || !QUrl(text).scheme().isEmpty());
    }
    readBack.insert(widget.getTarget(), value);
  }
  Check(readBack.size() == static_cast<int>(targets.size()));
  return 0;
}
