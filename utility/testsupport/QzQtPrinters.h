#pragma once

// Readable GoogleTest failure messages for the Qt values that tests compare:
// found by argument-dependent lookup, so one definition serves every test
// program that includes it.

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
  *out << '"' << bytes.toStdString() << '"';
}
inline void PrintTo(const QVariant& value, std::ostream* out) {
  *out << value.typeName() << "(" << value.toString().toStdString() << ")";
}
