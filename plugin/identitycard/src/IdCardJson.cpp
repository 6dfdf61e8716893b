/*
 * Turns text into a JSON string literal in one pass, using the short escapes where JSON has them
 * and a four-digit hexadecimal escape for the other control characters.
 */
#include "IdCardJson.h"

namespace kv::client::idcardjson {

QString quoted(const QString& text) {
  QString out;
  out.reserve(text.size() + 2);
  out += QLatin1Char('"');
  for (const QChar c : text) {
    switch (c.unicode()) {
    case '"': out += QLatin1String("\\\""); break;
    case '\\': out += QLatin1String("\\\\"); break;
    case '\b': out += QLatin1String("\\b"); break;
    case '\f': out += QLatin1String("\\f"); break;
    case '\n': out += QLatin1String("\\n"); break;
    case '\r': out += QLatin1String("\\r"); break;
    case '\t': out += QLatin1String("\\t"); break;
    default:
      if (c.unicode() < 0x20)
        out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
      else
        out += c;
    }
  }
  out += QLatin1Char('"');
  return out;
}

} // namespace kv::client::idcardjson
