#pragma once

// Small helpers the tests share: the accounts file's text and list.

#include <AppWidgetKit/AccountDatabase.h>

#include <JsonQtKit/Json2Qt.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QMetaType>
#include <QVariantList>

#include <string>

// The accounts' messageRead signal carries one, seen by QSignalSpy.
Q_DECLARE_METATYPE(std::string)

namespace testsupport {

inline QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& content) {
  QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

/// The accounts file as a list; false when it is no JSON array.
inline bool readAccountList(QVariantList& list) {
  const QByteArray text = readFile(kv::client::AccountDatabase::GetAccountFilePath());
  return !text.isEmpty() && qz::json::Json2Qt::Convert(text.constData(), text.size(), list);
}

} // namespace testsupport
