#include <LumerisPlugin/MetadataValueText.h>

#include "ResourcelessTextDocument.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <QTime>
#include <QUrl>

#include <algorithm>
#include <utility>
#include <vector>

namespace kv::client {

namespace {

/// Line-break, division and table tags: what makes a text worth showing as
/// its plain text and opening as HTML.
const QRegularExpression& HtmlTags() {
  static const QRegularExpression tags(QStringLiteral(R"((<\s*br\s*\/{0,1}>)|(<\s*div\s*>)|(<\s*table\s*>))"));
  return tags;
}

bool IsHtml(const QString& text) { return Qt::mightBeRichText(text) && HtmlTags().match(text).hasMatch(); }

/// The part of a markup value that is loaded as HTML. The text document's
/// import costs the square of the nesting (16,000 nested lists, 128 KB,
/// took 6.5 s), and a row shows a few thousand characters at most: a value
/// longer than a head is loaded up to its 512th tag or 16,384th character,
/// whichever comes first (never between the halves of a surrogate pair).
/// `cut` tells whether that dropped anything.
QString MarkupHead(const QString& text, bool& cut) {
  constexpr int cMaxCharacters = 16384;
  constexpr int cMaxTags = 512;
  int end = 0;
  int tags = 0;
  const int limit = std::min<int>(text.size(), cMaxCharacters);
  for (; end < limit; ++end) {
    if (text.at(end) == QLatin1Char('<') && ++tags > cMaxTags) break;
  }
  if (end > 0 && end < text.size() && text.at(end - 1).isHighSurrogate()) --end;
  cut = end < text.size();
  return cut ? text.left(end) : text;
}

/// The text of any value but a list: lists are walked by `ValueText`.
QString ScalarText(const QVariant& value) {
  if (value.isNull()) return QStringLiteral("null");
  switch (static_cast<int>(value.type())) {
  case QVariant::Bool:
    return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  case QVariant::Int:
    return QString::number(value.toInt());
  case QVariant::UInt:
    return QString::number(value.toUInt());
  case QVariant::LongLong:
    return QString::number(value.toLongLong());
  case QVariant::ULongLong:
    return QString::number(value.toULongLong());
  case QVariant::Double:
    return QString::number(value.toDouble(), 'g', 6);
  case QVariant::Map:
  case QVariant::Hash:
    return QString();
  case QVariant::StringList:
    return value.toStringList().join(QStringLiteral(", "));
  case QVariant::Date:
    return value.toDate().toString(Qt::TextDate);
  case QVariant::Time:
    return value.toTime().toString(Qt::TextDate);
  case QVariant::DateTime:
    return value.toDateTime().toString(Qt::TextDate);
  case QVariant::Url:
    return value.toUrl().toString();
  default:
    return value.toString();
  }
}

/// "[" + each element's text followed by "," + "]", the last "," removed;
/// nested lists alike. Walked with a stack of its own, so a value nested
/// however deep cannot exhaust the thread's stack.
QString ListText(const QVariantList& list) {
  QString text(QLatin1Char('['));
  std::vector<std::pair<const QVariantList*, int>> open{{&list, 0}};
  while (!open.empty()) {
    auto& [current, next] = open.back();
    if (next == current->size()) {
      if (text.endsWith(QLatin1Char(','))) text.chop(1);
      text += QLatin1Char(']');
      open.pop_back();
      if (!open.empty()) text += QLatin1Char(',');
      continue;
    }
    const QVariant& element = current->at(next++);
    if (!element.isNull() && element.type() == QVariant::List) {
      text += QLatin1Char('[');
      open.emplace_back(static_cast<const QVariantList*>(element.constData()), 0);
    } else {
      text += ScalarText(element);
      text += QLatin1Char(',');
    }
  }
  return text;
}

} // namespace

QString getMetadataValueClass(MetadataValueType type) {
  switch (type) {
  case MVT_Default:
    return QStringLiteral("default");
  case MVT_Null:
    return QStringLiteral("null");
  case MVT_Html:
    return QStringLiteral("html");
  }
  return QString();
}

void metadataValueToText(const QVariant& value, QString& text, MetadataValueType& type) {
  type = value.isNull() ? MVT_Null : MVT_Default;
  if (!value.isNull() && value.type() == QVariant::List) {
    text = ListText(*static_cast<const QVariantList*>(value.constData()));
    return;
  }
  if (!value.isNull() && value.type() == QVariant::String) {
    text = value.toString();
    if (IsHtml(text)) {
      bool cut = false;
      ResourcelessTextDocument document;
      document.setHtml(MarkupHead(text, cut));
      text = document.toPlainText();
      if (cut) text += QChar(0x2026);
      type = MVT_Html;
    }
    return;
  }
  text = ScalarText(value);
}

void getMetadataValueType(const QVariant& value, MetadataValueType& type) {
  if (value.isNull())
    type = MVT_Null;
  else if (value.type() == QVariant::String && IsHtml(value.toString()))
    type = MVT_Html;
  else
    type = MVT_Default;
}

QString metadataTextHead(const QString& text) {
  constexpr int cShownCharacters = 4096;
  if (text.size() <= cShownCharacters) return text;
  return text.left(cShownCharacters) + QChar(0x2026);
}

} // namespace kv::client
