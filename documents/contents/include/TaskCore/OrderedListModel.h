#pragma once

#include <TaskCore/ContainerInterface.h>
#include <TaskCore/Content.h>
#include <TaskCore/TaskCoreExport.h>

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <iterator>
#include <list>

namespace kv::client {

namespace impl {
/// One WARNING line without qualifier, as the other content models write.
TASKCORE_EXPORT void LogOrderedListWarning(const char* text);
/// Whether a stored version is newer than `current`, compared as the models
/// compare theirs (`qz::qzQtUtils::StoredVersion`).
TASKCORE_EXPORT bool IsNewerOrderedListVersion(const QVariant& stored, int current);
} // namespace impl

/// A content that keeps, in display order, the ids of other contents of its
/// container, all of them contents of type `T` (or derived from it): how a
/// review records the order of its layers, colour buckets, cut planes and
/// export buckets. The listed contents belong to the container, not to the
/// list; they count as aggregated by it, so removing or copying the list
/// takes them along.
///
/// Ids are checked when added (the content must be a `T` of the same
/// container) but not watched afterwards: a stored list is read as it
/// stands, and an id stays until it is removed, so users look every id up
/// and skip those the container no longer holds.
///
/// Each concrete list gives the content type name and turns `sendSignal`
/// into its Qt signals; the definitions are here so that other libraries can
/// list element types of their own. GUI thread only.
template <class T> class OrderedListModel : public kv::asset::Content {
public:
  enum SIGNAL_TYPE { SIGNAL_MOVED = 0, SIGNAL_DELETED = 1, SIGNAL_ADDED = 2 };

  /// The version of the list form that toVariantMap writes.
  static constexpr int cOrderedListVersion = 1;
  /// What getOrder answers for an id the list does not hold.
  static constexpr unsigned int cNotFound = 0xFFFFFFFFu;

  ~OrderedListModel() override = default;

  const std::list<QByteArray>& getContentList() const { return mList; }

  /// The index of the first element equal to `id`; cNotFound when none.
  unsigned int getOrder(const QByteArray& id) const {
    unsigned int index = 0;
    for (const QByteArray& element : mList) {
      if (element == id) return index;
      ++index;
    }
    return cNotFound;
  }

  /// Appends the id of a `T` of the same container; anything else is
  /// refused silently.
  void push_back(const QByteArray& id) { insert(cNotFound, id); }

  /// Puts the id before the element at `index`, at the end for an index at
  /// or past the end; refused silently as push_back.
  void insert(unsigned int index, const QByteArray& id) {
    if (!checkType(id)) return;
    mList.insert(positionAt(index), id);
    announce(SIGNAL_ADDED, id);
  }

  /// The element at `from` ends at index `to` (at the end when `to` is past
  /// it); an out-of-range `from` changes and announces nothing. A move onto
  /// the same index is still announced.
  void move(unsigned int from, unsigned int to) {
    if (from >= mList.size()) return;
    const auto taken = positionAt(from);
    const QByteArray id = *taken;
    mList.erase(taken);
    mList.insert(positionAt(to), id);
    announce(SIGNAL_MOVED, id);
  }

  /// False, with no change, for an index at or past the end.
  bool remove(unsigned int index) {
    if (index >= mList.size()) return false;
    const auto taken = positionAt(index);
    const QByteArray id = *taken;
    mList.erase(taken);
    announce(SIGNAL_DELETED, id);
    return true;
  }

  /// "orderedListVersion" and "list" (the ids as UTF-8 text, in order);
  /// other keys of the map stay.
  void toVariantMap(QVariantMap& map) const override {
    map.insert(QStringLiteral("orderedListVersion"), cOrderedListVersion);
    QVariantList ids;
    ids.reserve(static_cast<int>(mList.size()));
    for (const QByteArray& id : mList) ids.push_back(QString::fromUtf8(id));
    map.insert(QStringLiteral("list"), ids);
  }

  /// False without "orderedListVersion" (silently), for a newer version and
  /// without "list" (WARNING lines), the list unchanged; otherwise the list
  /// becomes the stored ids, unchecked, without a mark or a signal.
  bool fromVariantMap(const QVariantMap& map) override {
    const auto version = map.constFind(QStringLiteral("orderedListVersion"));
    if (version == map.constEnd()) return false;
    if (impl::IsNewerOrderedListVersion(*version, cOrderedListVersion)) {
      impl::LogOrderedListWarning("Fail to load OrderedListModel, incompatible version");
      return false;
    }
    const auto stored = map.constFind(QStringLiteral("list"));
    if (stored == map.constEnd()) {
      impl::LogOrderedListWarning("Fail to load OrderedListModel, list is missing");
      return false;
    }
    mList.clear();
    for (const QVariant& id : stored->toList()) mList.push_back(id.toString().toUtf8());
    return true;
  }

  void initializeWithServices(kv::client::ServicesInterface*) override {}

  /// Replaces in place every id that is a key of the map; no mark, no
  /// signal.
  void remapContentId(const tContentIdMap& ids) override {
    for (QByteArray& element : mList) {
      if (const auto found = ids.find(element); found != ids.end()) element = found->second;
    }
  }

protected:
  OrderedListModel(const QByteArray& typeName, QObject* parent)
      : kv::asset::Content(typeName, parent) {}

  /// Called after every change with the id concerned; each concrete list
  /// emits `added`, `moved` or `deleted` and ignores other values.
  virtual void sendSignal(SIGNAL_TYPE type, const QByteArray& id) = 0;

  void appendAggregatedContentIdsImpl(tContentIdVector& ids) const override {
    ids.insert(ids.end(), mList.begin(), mList.end());
  }

private:
  // The three helpers below are exported with the library's instantiations:
  // other libraries inline the public operations, which call them.

  /// The element check: the id names a `T` of the list's own container.
  bool checkType(const QByteArray& id) const {
    const kv::asset::ContainerInterface* container = getContainer();
    if (!container) return false;
    return qobject_cast<T*>(container->getContent(id)) != nullptr;
  }

  /// The position of the element at `index`, the end for an index past it.
  typename std::list<QByteArray>::iterator positionAt(unsigned int index) {
    if (index >= mList.size()) return mList.end();
    return std::next(mList.begin(), index);
  }

  /// Signals, then marks the content modified; a slot of the signal may
  /// delete the list.
  void announce(SIGNAL_TYPE type, const QByteArray& id) {
    const QPointer<kv::asset::Content> alive(this);
    sendSignal(type, id);
    if (alive) setModified();
  }

  std::list<QByteArray> mList;
};

} // namespace kv::client
