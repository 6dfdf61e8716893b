#pragma once

#include <qzSystem/qzVariant.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Qt's map and text types, named only: qzSystem does not depend on Qt.
class QString;
class QVariant;
template <class Key, class T> class QMap;

namespace qz {

/// The ordered map payload of a MAP variant: unique text keys in byte-wise
/// order (never insertion order), each with a variant owned by the map.
///
/// Value paths address nested maps: 'settings/index/uuid' is the key 'uuid'
/// of the map under 'index' of the map under 'settings'. The separator is a
/// parameter; the system uses '/'. Segments may be empty and nothing is
/// escaped, so a key holding the separator cannot be reached by a path.
///
/// No locking: const operations may run from several threads, changes need
/// outside synchronisation.
class QZSYSTEM_EXPORT qzVariant::qzVariantMapImpl {
public:
  // std::less<> lets paths look keys up without building a string.
  using tContainer = std::map<std::string, qzVariant, std::less<>>;
  using iterator = tContainer::iterator;
  using const_iterator = tContainer::const_iterator;
  using value_type = tContainer::value_type;

  qzVariantMapImpl() = default;
  qzVariantMapImpl(const qzVariantMapImpl& other) = default;
  qzVariantMapImpl(qzVariantMapImpl&& other) noexcept : mEntries(std::move(other.mEntries)) {
    other.mEntries.clear();
  }
  ~qzVariantMapImpl() = default;
  qzVariantMapImpl& operator=(const qzVariantMapImpl& other);
  qzVariantMapImpl& operator=(qzVariantMapImpl&& other) noexcept;
  void swap(qzVariantMapImpl& other) noexcept { mEntries.swap(other.mEntries); }

  std::size_t size() const { return mEntries.size(); }
  bool empty() const { return mEntries.empty(); }
  void clear() { mEntries.clear(); }

  iterator begin() { return mEntries.begin(); }
  iterator end() { return mEntries.end(); }
  const_iterator begin() const { return mEntries.begin(); }
  const_iterator end() const { return mEntries.end(); }
  iterator find(const std::string& key) { return mEntries.find(key); }
  const_iterator find(const std::string& key) const { return mEntries.find(key); }
  bool contains(const std::string& key) const { return mEntries.find(key) != mEntries.end(); }
  /// A missing key is first inserted with an UNKNOWN value.
  qzVariant& operator[](const std::string& key) { return mEntries[key]; }
  /// Inserts a copy when the key is missing; an existing entry stays.
  std::pair<iterator, bool> insert(const value_type& entry) { return mEntries.insert(entry); }
  iterator erase(iterator position) { return mEntries.erase(position); }
  bool remove(const std::string& key);
  /// Replaces the content of keys with all keys, in key order.
  void getKeys(std::vector<std::string>& keys) const;

  qzVariant getValue(const std::string& key, const qzVariant& defaultValue) const;
  /// The key's value, inserted as a copy of defaultValue when missing; an
  /// existing value is returned as it is, even UNKNOWN.
  qzVariant& editValue(const std::string& key, const qzVariant& defaultValue);
  /// The STRINGLIST under the key, for filling in place: a missing key or a
  /// value of another type becomes a STRINGLIST holding defaultValue.
  std::vector<std::string>& editStringList(const std::string& key,
                                           const std::vector<std::string>& defaultValue);

  /// The value at the path, or null (also for a null path). The pointer stays
  /// valid until the entry is removed.
  qzVariant* findPath(const char* path, char separator);
  const qzVariant* findPath(const char* path, char separator) const;
  qzVariant getValuePath(const char* path, const qzVariant& defaultValue, char separator) const;
  /// The value at the path, creating every missing level: a non-map value on
  /// the way is replaced by an empty map; a new last entry receives a copy of
  /// defaultValue, an existing one is returned unchanged. A null path gives
  /// the entry "avoidcrashkey".
  qzVariant& editValuePath(const char* path, const qzVariant& defaultValue, char separator);

  /// Inserts value at key, gathering repeated values of one key: texts into a
  /// STRINGLIST, maps merged key by key, anything else into a LIST; with
  /// forceList every repetition gathers into a LIST.
  void multiInsert(const std::string& key, const qzVariant& value, bool forceList);
  /// The same, consuming value: its content may be moved into the map.
  void multiInsertAndDestroy(const std::string& key, qzVariant& value, bool forceList);
  /// multiInsert of every entry of other, in key order.
  void mergeWith(const qzVariantMapImpl& other, bool forceList);
  /// Adds the leaves of this tree to out under their path keys (out is not
  /// cleared, and must not be this map). List elements add no segment.
  void toFlattenMap(qzVariantMapImpl& out, char separator) const;
  /// Removes every entry whose full '/' path matches pattern (ECMAScript,
  /// whole-path match) and returns how many went. An invalid pattern throws
  /// std::regex_error and leaves the map unchanged.
  std::size_t erasePathRegEx(const std::string& pattern, bool caseInsensitive);

  /// Writes every entry, in key order, into `target` under its key decoded
  /// from UTF-8, converted by qzVariant::toQVariant; entries of `target`
  /// that this map does not have stay. Defined in JsonQtKit.
  void toQVariantMap(QMap<QString, QVariant>& target) const;

  /// "(key=value)" per entry in key order, joined by ",".
  std::string toString() const;

  bool operator==(const qzVariantMapImpl& other) const;
  bool operator!=(const qzVariantMapImpl& other) const { return !(*this == other); }
  bool operator<(const qzVariantMapImpl& other) const;

private:
  tContainer mEntries;
};

} // namespace qz
