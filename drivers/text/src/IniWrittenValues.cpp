#include "IniWrittenValues.h"

#include <QByteArray>
#include <QFile>
#include <QList>

namespace qz {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A group or key name as Qt decodes it: "\" stands for "/", "%XX" and
// "%UXXXX" for the character of that code, every other byte for itself as
// Latin-1; a '%' that starts no whole escape stays.
QString decodedName(const QByteArray& name) {
  QString result;
  for (int i = 0; i < name.size();) {
    const char c = name[i];
    if (c == '\\') {
      result += QLatin1Char('/');
      ++i;
      continue;
    }
    if (c == '%') {
      const bool wide = i + 1 < name.size() && name[i + 1] == 'U';
      const int first = wide ? i + 2 : i + 1, digits = wide ? 4 : 2;
      int code = 0;
      bool whole = first + digits <= name.size();
      for (int d = 0; whole && d < digits; ++d) {
        const int value = hexValue(name[first + d]);
        whole = value >= 0;
        code = code * 16 + value;
      }
      if (whole) {
        result += QChar(char16_t(code));
        i = first + digits;
        continue;
      }
    }
    result += QLatin1Char(c);
    ++i;
  }
  return result;
}

QString entryKey(const QString& group, const QString& key) { return group + QLatin1Char('\n') + key; }

} // namespace

IniWrittenValues::IniWrittenValues(const std::string& path) {
  QFile file(QString::fromUtf8(path.data(), int(path.size())));
  if (!file.open(QIODevice::ReadOnly)) return;
  const QList<QByteArray> lines = file.readAll().split('\n');
  QString group;
  QByteArray line;
  for (const QByteArray& piece : lines) {
    // A backslash at the end of a line continues it on the next.
    line += piece.trimmed();
    if (line.endsWith('\\')) {
      line.chop(1);
      continue;
    }
    line = line.trimmed();
    const QByteArray whole = line;
    line.clear();
    if (whole.isEmpty() || whole.front() == ';' || whole.front() == '#') continue;
    if (whole.front() == '[') {
      const int end = whole.indexOf(']');
      group = decodedName(whole.mid(1, end < 0 ? -1 : end - 1).trimmed());
      continue;
    }
    const int equals = whole.indexOf('=');
    if (equals <= 0) continue;
    const QByteArray value = whole.mid(equals + 1).trimmed();
    mValues.insert(entryKey(group, decodedName(whole.left(equals).trimmed())),
                   std::string(value.constData(), std::size_t(value.size())));
  }
}

std::optional<std::string> IniWrittenValues::plainText(const QString& group, const QString& key) const {
  const auto found = mValues.constFind(entryKey(group, key));
  if (found == mValues.constEnd() || found->find_first_of("\"\\") != std::string::npos) return std::nullopt;
  return *found;
}

} // namespace qz
