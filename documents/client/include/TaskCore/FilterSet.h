#pragma once

#include <TaskCore/Filter.h>
#include <TaskCore/TaskCoreExport.h>

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <list>
#include <string>

namespace kv::client {

class ConfContext;
class FilterSolver;

/// A filter (type 3) holding an ordered list of filters, which may be sets
/// themselves. Owns its filters from their insertion until their removal or
/// its own destruction. Every insertion, move, removal and bulk change, and
/// every change of a filter anywhere below, is announced by this set and
/// again by each set above it up to the root, where the solver and the
/// filter editors listen; the announcements walk up the tree one set after
/// the other, so a deep tree costs no stack.
///
/// Two set types behave on their own: an attribute-values set feeds its
/// data (attribute name, not-available switch, chosen values) to its type-6
/// and type-10 filters; a meta-block presents the data of all its filters
/// as one list, so that the backend evaluates them as one query, and is
/// itself modified by any change of its filters.
///
/// The operations that walk the tree (search, removal, update, cancel) must
/// not be given a listener that changes the tree while they run. GUI thread
/// only.
class TASKCORE_EXPORT FilterSet : public Filter {
  Q_OBJECT

public:
  /// The data of an attribute-values set: [name, not-available switch,
  /// value1, value2, ...]. Shorter data reads as an empty text, false or an
  /// empty list.
  class TASKCORE_EXPORT AttributeFilterHelper {
  public:
    static QVariantList CreateAttributeVariant(const QString& attributeName,
                                               const QStringList& values, bool naSwitch);
    static QString GetAttributeName(const QVariant& data);
    static bool GetNAButtonState(const QVariant& data);
    static QVariantList GetValues(const QVariant& data);
  };

  FilterSet(const FilterId& id, FilterSetType setType);
  ~FilterSet() override;

  const std::list<Filter*>& getFilters() const { return mFilters; }
  /// The filter of that id anywhere below (each set's filters are searched
  /// before the set itself); null when none. The set itself is not a match.
  const Filter* getFilter(const FilterId& id) const;
  Filter* editFilter(const FilterId& id);
  /// The position of the direct filter of that id; -1 when none.
  int getFilterOrder(const FilterId& id) const;

  /// Takes the filter (which must belong to no set) and puts it before the
  /// one at `position`, or at the end when the position is negative or past
  /// the end; `filterAdded` carries the position it took and `flag` as
  /// given.
  void insertFilters(int position, Filter* filter, bool flag);
  /// Moves a direct filter before the one now at `position` (at the end for
  /// a negative position or one past the end). Nothing happens, and nothing
  /// is emitted, when the filter is no direct filter or would not move.
  void moveFilter(const FilterId& id, int position);
  /// Removes and destroys the filter of that id anywhere below; false when
  /// none has it.
  bool removeFilter(const FilterId& id);
  /// Destroys every filter, silently: no signal, no modification.
  void removeAllFilters();
  /// Replaces every filter by the given ones (taken, in order).
  void setFilters(const std::list<Filter*>& filters);

  /// The value reaches every filter below, then the set.
  void setAsyncDocumentAcceptUpdate(bool accept) override;
  /// Every modified filter below starts, depth first, before the set; true
  /// is OR-ed into `started` (not cleared first) when any did.
  void updateFilter(bool* started = nullptr) override;
  void cancelFilterUpdate() override;
  bool onConfChanged() override;
  const ConfContext* getInheritedConfContext() const override;
  /// An attribute-values set keeps the data and feeds its filters; any
  /// other set ignores it. True either way.
  bool setFilterData(const QVariant& data, const std::string& buildId) override;
  void filterToVariantMap(QVariantMap& map) const override;
  /// Also reads "filters", each member as a filter or a set of its own; a
  /// member without "type" fails the read and leaves the list as it was.
  /// Members always take fresh ids (the stored form keeps none); `newIds`
  /// concerns the set's own.
  bool filterFromVariantMap(const QVariantMap& map, bool newIds) override;
  using Filter::getFilterData;
  /// The set's data; a meta-block first rebuilds it from its filters (type,
  /// set type and data of each, in order).
  virtual const QVariant& getFilterData();

signals:
  void filterRemoved(Filter::FilterId id);
  void filterAdded(Filter::FilterId id, int position, bool flag, Filter::FilterId setId);
  void bulkChanged();
  void filterMoved(Filter::FilterId id, int position);

public slots:
  /// A filter of this meta-block changed: the meta-block is modified too.
  void onMetaBlockFilterChanged();

private slots:
  TASKCORE_NO_EXPORT void onChildFilterChanged();

private:
  friend class Filter;
  friend class FilterSolver;

  using tFilterPosition = std::list<Filter*>::iterator;

  TASKCORE_NO_EXPORT bool isMetaBlock() const;
  TASKCORE_NO_EXPORT void connectSignals(Filter* filter);
  TASKCORE_NO_EXPORT void disconnectSignals(Filter* filter);
  TASKCORE_NO_EXPORT void passAcceptUpdate(Filter* filter);
  TASKCORE_NO_EXPORT Filter* takeLastFilter();
  TASKCORE_NO_EXPORT void removeFilterAt(tFilterPosition at);
  /// A filter of the list is being destroyed by someone else.
  TASKCORE_NO_EXPORT void detachDestroyedFilter(Filter* filter);
  TASKCORE_NO_EXPORT bool isRelayedBySender() const;
  /// `filterChanged()` of this set and of each set above it.
  TASKCORE_NO_EXPORT void relayFilterChanged(bool markThisModified);
  /// Emits an event from this set and again from each set above it.
  template <class Emit> TASKCORE_NO_EXPORT void emitUpTheTree(Emit emitFrom);
  /// Visits every filter below the set, each set's filters before the set,
  /// in list order, until a visit answers true.
  template <class Visit> TASKCORE_NO_EXPORT static bool walkBelow(FilterSet& root, Visit&& visit);

  /// The solver whose root this is (not owned); null for every other set.
  FilterSolver* mSolver = nullptr;
  std::list<Filter*> mFilters;
};

} // namespace kv::client
