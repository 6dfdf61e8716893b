/*
 * Turns the nested metadata of a script's answer into a sorted tree of card entries. Nodes are
 * parsed recursively, and each dotted value path is resolved against the part's own metadata,
 * which mRootData points to during one parseMetadata call. The dictionary then decides whether a
 * resolved value is rendered as range text. A path that fails to resolve does not drop its entry:
 * key and value stay empty, and the message is collected until logErrors writes one warning, at
 * the latest from the destructor.
 */
#include <LumerisPlugin/IdCardParser.h>

#include "IdCardScriptNumber.h"
#include "PluginLog.h"

#include <TaskCore/AttributesDictionnaryInterface.h>
#include <TaskCore/PartInstanceInfo.h>
#include <qzSystem/qzStringUtils.h>

#include <algorithm>

namespace kv::client {

namespace {

constexpr std::size_t kKeptErrors = 5;

} // namespace

IdCardParser::IdCardParser() { mErrors.reserve(kKeptErrors); }

IdCardParser::~IdCardParser() { logErrors(); }

// Entries are appended, so those already in the card stay and are sorted together with the new
// ones.
void IdCardParser::parseMetadata(const QMap<QString, QVariant>& metadata, tIdCard& card,
                                 const AttributesDictionnaryInterface& dictionary, const PartInstanceInfo& info) {
  // Borrowed from info, hence reset to null before returning; while it is null, a path long enough
  // to be looked up fails as a root index out of range.
  mRootData = &info.metadata;
  for (auto it = metadata.cbegin(); it != metadata.cend(); ++it) {
    tIdCardEntry entry;
    QStringList path{it.key()};
    if (parseEntry(path, it.value(), entry, dictionary)) card.mEntries.push_back(std::move(entry));
  }
  sortEntries(card.mEntries);
  mRootData = nullptr;
}

// Returns false only for a node that is not a map or lies too deep; the caller then drops it with
// its whole subtree. path must hold this node's key last on entry, and is left unchanged on
// return.
bool IdCardParser::parseEntry(QStringList& path, const QVariant& value, tIdCardEntry& entry,
                              const AttributesDictionnaryInterface& dictionary) {
  // The script decides the nesting; the bound keeps this walk and every
  // later walk over the entries (sort, JSON, favourite merge) off the end
  // of the stack.
  if (value.type() != QVariant::Map || path.size() > kMaxIdCardEntryDepth) {
    pluginlog::Line(qz::WARNING) << "Invalid idcard entry " << path.join(QLatin1Char('/')).toUtf8().toStdString();
    return false;
  }
  const QVariantMap map = value.toMap();
  const auto properties = map.constFind(QStringLiteral("properties"));
  const auto items = map.constFind(QStringLiteral("items"));
  // "properties" wins when a node has both; "items" is then ignored.
  if (properties != map.cend()) {
    const QVariantMap children = properties.value().toMap();
    for (auto it = children.cbegin(); it != children.cend(); ++it) {
      tIdCardEntry child;
      path.append(it.key());
      const bool kept = parseEntry(path, it.value(), child, dictionary);
      // Undone for rejected children too: the whole recursion shares this list, and a leftover key
      // would end up in the names of the siblings and of this node.
      path.removeLast();
      if (kept) entry.mChildren.push_back(std::move(child));
    }
  } else if (items != map.cend()) {
    const QVariantList children = items.value().toList();
    for (const QVariant& element : children) {
      tIdCardEntry child;
      // List elements have no key, so they get an empty name; the placeholder still counts towards
      // the depth bound.
      path.append(QString());
      const bool kept = parseEntry(path, element, child, dictionary);
      path.removeLast();
      if (kept) entry.mChildren.push_back(std::move(child));
    }
  }
  entry.mName = path.last();
  // A missing level gives 0 and a level of 7 gives 5.
  entry.mHighlightLevel = std::clamp(idcardscript::toInt(map.value(QStringLiteral("highlightlevel"))), 0, 5);
  entry.mUrl = map.value(QStringLiteral("url")).toString();
  resolveValuePath(map.value(QStringLiteral("valuepath")).toString(), entry.mAttributeKey, entry.mValue,
                   dictionary);
  return true;
}

// Walks the part's metadata along a dotted path. For "a.0.b.c.2", element 0 of list "a" is
// entered, then keys "b" and "c", then index 2: the value is the third element of "c" and the key
// is "c", as list indexes and the first map key are left out.
void IdCardParser::resolveValuePath(const QString& path, QString& key, QVariant& value,
                                    const AttributesDictionnaryInterface& dictionary) {
  if (path.isEmpty()) return;
  const std::string message = "Fail to resolve metadata value path '" + path.toUtf8().toStdString();
  const auto fail = [&](const std::string& why) {
    addError(message + why);
    key.clear();
    value = QVariant();
  };
  QStringList parts = path.split(QLatin1Char('.'), Qt::KeepEmptyParts);
  // The list's name and index take two parts, and at least two more must follow.
  if (parts.size() < 4) return fail("', path is too short");
  const QVariantList root =
      mRootData ? mRootData->value(parts[0]).toList() : QVariantList();
  bool isNumber = false;
  const int rootIndex = parts[1].toInt(&isNumber, 10);
  // toInt gives 0 for text that is not a number, so without isNumber a part such as "x" would
  // silently select the first element.
  if (!isNumber || rootIndex < 0 || rootIndex >= root.size()) return fail("', root index is out of range");
  // An element that is not a map becomes an empty one here, and the next step then reports its key
  // as missing.
  QVariant current = QVariant(root[rootIndex].toMap());
  parts.erase(parts.begin(), parts.begin() + 2);
  QStringList usedKeys;
  for (const QString& part : parts) {
    if (current.type() == QVariant::Map) {
      const QVariantMap map = current.toMap();
      const auto found = map.constFind(part);
      if (found == map.cend()) return fail("', key '" + part.toUtf8().toStdString() + "' is missing");
      current = found.value();
      usedKeys.append(part);
    } else if (current.type() == QVariant::List) {
      const QVariantList list = current.toList();
      const int index = part.toInt(&isNumber, 10);
      if (!isNumber || index < 0 || index >= list.size())
        return fail("', index " + std::to_string(index) + " is out of range [0 ; " + std::to_string(list.size()) +
                    "[");
      current = list[index];
    } else {
      return fail("', unexpected variant type");
    }
  }
  value = current;
  if (!usedKeys.isEmpty()) usedKeys.removeFirst();
  key = usedKeys.join(QLatin1Char('.'));
  // Other attributes keep the raw variant with its type; ranges are replaced by text, several of
  // them joined with " , ".
  if (!dictionary.getAttributeInfo(key).mIsRange) return;
  if (value.type() == QVariant::List) {
    QStringList texts;
    for (const QVariant& element : value.toList()) texts.append(formatRange(element.toMap()));
    value = texts.join(QStringLiteral(" , "));
  } else if (value.type() == QVariant::Map) {
    value = formatRange(value.toMap());
  } else {
    addError("Malformated range object '" + path.toUtf8().toStdString());
    key.clear();
    value = QVariant();
  }
}

// Brackets turned outwards mark an excluded bound: gte 1 with lt 5 gives "[1,5[". An absent bound
// prints as infinity, and gt or lt wins over gte or lte.
QString IdCardParser::formatRange(const QMap<QString, QVariant>& range) {
  static const QString kInfinity = QString(QChar(0x221E));
  QString text;
  if (range.contains(QStringLiteral("gt")))
    text = QLatin1Char(']') + range.value(QStringLiteral("gt")).toString();
  else if (range.contains(QStringLiteral("gte")))
    text = QLatin1Char('[') + range.value(QStringLiteral("gte")).toString();
  else
    text = QStringLiteral("[-") + kInfinity;
  text += QLatin1Char(',');
  if (range.contains(QStringLiteral("lt")))
    text += range.value(QStringLiteral("lt")).toString() + QLatin1Char('[');
  else if (range.contains(QStringLiteral("lte")))
    text += range.value(QStringLiteral("lte")).toString() + QLatin1Char(']');
  else
    text += kInfinity + QLatin1Char(']');
  return text;
}

void IdCardParser::sortEntries(std::vector<tIdCardEntry>& entries) {
  // Children go first, before the early return, so that a lone entry still gets its subtree
  // sorted.
  for (tIdCardEntry& entry : entries) sortEntries(entry.mChildren);
  if (entries.size() < 2) return;
  // Each name's natural key is made once; comparing keys gives the order of
  // naturalLessThan.
  std::vector<std::pair<std::wstring, std::size_t>> keys;
  keys.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i)
    keys.emplace_back(qz::qzStringUtils::UTF8NaturalSortKey(entries[i].mName.toUtf8().toStdString()), i);
  std::sort(keys.begin(), keys.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<tIdCardEntry> sorted;
  sorted.reserve(entries.size());
  // Entries are moved only once the order is settled, as the indexes in keys refer to their
  // original positions.
  for (const auto& key : keys) sorted.push_back(std::move(entries[key.second]));
  entries = std::move(sorted);
}

// Keeps the first texts but counts every error: after seven failures five are stored and the count
// is 7, which makes logErrors end with "...".
void IdCardParser::addError(const std::string& text) {
  if (mErrors.size() < kKeptErrors) mErrors.push_back(text);
  ++mErrorCount;
}

void IdCardParser::logErrors() {
  if (!mErrors.empty()) {
    std::string line = "Got " + std::to_string(mErrorCount) + " error(s) while parsing script result :\n";
    for (std::size_t i = 0; i < mErrors.size(); ++i) {
      if (i) line += "\n";
      line += mErrors[i];
    }
    if (mErrorCount > mErrors.size()) line += "\n...";
    pluginlog::Line(qz::WARNING) << line;
  }
  // Resetting both lets the parser be used again without repeating old errors.
  mErrors.clear();
  mErrorCount = 0;
}

} // namespace kv::client
