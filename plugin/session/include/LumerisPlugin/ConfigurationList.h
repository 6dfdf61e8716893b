#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QString>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kv::client {

/// An ordered list of product configurations (id, name, description) with
/// an index by id, so that an id occurs at most once. The entries belong to
/// the list and are handed out read-only; they pass to another list by
/// insertion, which copies them. The order is that of insertion until
/// `sortByName`. A list is owned by one object at a time; GUI thread only.
class LUMERISPLUGIN_EXPORT ConfigurationList {
public:
  struct Entry {
    /// UTF-8 bytes, compared byte by byte.
    std::string id;
    QString name;
    QString description;
  };

  ConfigurationList();
  ~ConfigurationList();
  ConfigurationList(const ConfigurationList&) = delete;
  ConfigurationList& operator=(const ConfigurationList&) = delete;

  /// Appends a copy of `entry` and returns it; null, with the list left as
  /// it was, when an entry already has that id.
  const Entry* insert(const Entry& entry);
  /// Null when no entry has that id.
  const Entry* find(const std::string& id) const;
  void clear();

  std::size_t size() const { return mEntries.size(); }
  bool empty() const { return mEntries.empty(); }
  /// The entry at `index` of the order; `index` below size().
  const Entry& at(std::size_t index) const { return mEntries[index]->entry; }

  /// Stable sort in the order of `lessByName`. Each name's sort key is made
  /// once, not at each comparison.
  void sortByName();
  /// The names, as UTF-8, in natural order: the user's collation, case
  /// ignored, digit runs compared by their value ("Option 2" before
  /// "Option 10").
  static bool lessByName(const Entry& first, const Entry& second);

private:
  struct Slot {
    Entry entry;
  };
  using tSlots = std::vector<std::unique_ptr<Slot>>;

public:
  /// Walks the entries in order; invalidated by any change of the list.
  class const_iterator {
  public:
    explicit const_iterator(tSlots::const_iterator position) : mPosition(position) {}
    const Entry& operator*() const { return (*mPosition)->entry; }
    const Entry* operator->() const { return &(*mPosition)->entry; }
    const_iterator& operator++() {
      ++mPosition;
      return *this;
    }
    bool operator==(const const_iterator& other) const { return mPosition == other.mPosition; }
    bool operator!=(const const_iterator& other) const { return mPosition != other.mPosition; }

  private:
    tSlots::const_iterator mPosition;
  };
  const_iterator begin() const { return const_iterator(mEntries.begin()); }
  const_iterator end() const { return const_iterator(mEntries.end()); }

private:
  tSlots mEntries;
  std::map<std::string, const Slot*> mIndex;
};

} // namespace kv::client
