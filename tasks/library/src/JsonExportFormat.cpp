#include "JsonExportFormat.h"

#include <QCoreApplication>
#include <QStringList>
#include <QVariantMap>

namespace kv::client::jsonexport {

SuffixesAndDescription Format(const QByteArray& id) {
  return SuffixesAndDescription(
      id, {QStringLiteral("json")},
      QCoreApplication::translate("ExportServicesInterface", "JSON JavaScript Object Notation"),
      QCoreApplication::translate("ExportServicesInterface",
                                  "JSON JavaScript Object Notation (ECMA-404)"),
      QVariantMap());
}

} // namespace kv::client::jsonexport
