#pragma once

#include <LumerisPlugin/IdCard.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <string>
#include <vector>

namespace kv::client {

class AttributesDictionnaryInterface;
struct PartInstanceInfo;

/// Reads the "metadata" maps of the customisation script's identity-card
/// answer into trees of entries: "properties" and "items" sub-entries, the
/// highlight level and link of each entry, its value path resolved against
/// the data map of the card's part-instance info, range attributes written
/// as interval texts. Value-path failures are collected over the whole
/// answer and written as one WARNING line by `logErrors` or the destructor;
/// entries that are not maps or nest deeper than `kMaxIdCardEntryDepth`
/// are reported at once and left empty. One parser serves one answer, on
/// one thread; the dictionary and the info are only borrowed.
class LUMERISPLUGIN_EXPORT IdCardParser {
public:
  IdCardParser();
  ~IdCardParser();
  IdCardParser(const IdCardParser&) = delete;
  IdCardParser& operator=(const IdCardParser&) = delete;

  /// Fills `card.mEntries` from `metadata`, sorted.
  void parseMetadata(const QMap<QString, QVariant>& metadata, tIdCard& card,
                     const AttributesDictionnaryInterface& dictionary, const PartInstanceInfo& info);
  /// Fills `entry` from `value`; `path` holds the keys from the card down to
  /// the entry and is given back as it came. False, with a warning, for a
  /// value that is no entry (not a map, or nested too deep), which the
  /// caller leaves out as this does with refused children.
  bool parseEntry(QStringList& path, const QVariant& value, tIdCardEntry& entry,
                  const AttributesDictionnaryInterface& dictionary);
  /// On failure key and value are cleared and the error is collected; an
  /// empty path leaves them untouched.
  void resolveValuePath(const QString& path, QString& key, QVariant& value,
                        const AttributesDictionnaryInterface& dictionary);
  /// "[1,5[", "]0,∞]", "[-∞,∞]" from the bounds "gt", "gte", "lt", "lte".
  static QString formatRange(const QMap<QString, QVariant>& range);
  /// Sorts the children of every entry, then the entries, by natural order
  /// of their names.
  static void sortEntries(std::vector<tIdCardEntry>& entries);
  /// Keeps the first five texts and counts every error.
  void addError(const std::string& text);
  /// Writes the collected errors as one WARNING line, then forgets them.
  void logErrors();

private:
  const QMap<QString, QVariant>* mRootData = nullptr;
  std::vector<std::string> mErrors;
  std::uint64_t mErrorCount = 0;
};

} // namespace kv::client
