// The tree walks here use an explicit stack rather than recursion, and the
// announcements of the tree go up by a loop over the parent sets rather
// than by chaining each set's signals to its parent's: a tree built a
// thousand or a hundred thousand sets deep costs the same stack as a flat
// one, and each set announces an event once, not once per level below it.

#include <TaskCore/FilterSet.h>

#include <TaskCore/FilterSolver.h>

#include "FilterForm.h"
#include "QueryLog.h"

#include <cassert>
#include <iterator>
#include <memory>
#include <vector>

namespace kv::client {

namespace {

FilterSet* AsSet(Filter* filter) { return qobject_cast<FilterSet*>(filter); }

/// The set whose own `filterChanged()`, emitted while it announces an
/// event, its parent must not relay again: the walk up the tree announces
/// the parent itself.
thread_local const QObject* tRelayedSet = nullptr;

class RelayScope {
public:
  explicit RelayScope(const QObject* set) : mPrevious(tRelayedSet) { tRelayedSet = set; }
  ~RelayScope() { tRelayedSet = mPrevious; }
  RelayScope(const RelayScope&) = delete;
  RelayScope& operator=(const RelayScope&) = delete;

private:
  const QObject* mPrevious;
};

} // namespace

// ---------------------------------------------------------------------------

QVariantList FilterSet::AttributeFilterHelper::CreateAttributeVariant(const QString& attributeName,
                                                                      const QStringList& values,
                                                                      bool naSwitch) {
  QVariantList data{attributeName, naSwitch};
  data.reserve(values.size() + 2);
  for (const QString& value : values) data.append(value);
  return data;
}

QString FilterSet::AttributeFilterHelper::GetAttributeName(const QVariant& data) {
  const QVariantList list = data.toList();
  return list.isEmpty() ? QString() : list.front().toString();
}

bool FilterSet::AttributeFilterHelper::GetNAButtonState(const QVariant& data) {
  const QVariantList list = data.toList();
  return list.size() < 2 ? false : list[1].toBool();
}

QVariantList FilterSet::AttributeFilterHelper::GetValues(const QVariant& data) {
  const QVariantList list = data.toList();
  return list.size() < 3 ? QVariantList() : list.mid(2);
}

// ---------------------------------------------------------------------------

FilterSet::FilterSet(const FilterId& id, FilterSetType setType)
    : Filter(id, FilterType{SetFilter, setType}) {
  connect(this, &FilterSet::filterRemoved, this, &Filter::filterChanged);
  connect(this, &FilterSet::filterAdded, this, &Filter::filterChanged);
  connect(this, &FilterSet::bulkChanged, this, &Filter::filterChanged);
  connect(this, &FilterSet::filterMoved, this, &Filter::filterChanged);
}

FilterSet::~FilterSet() {
  if (mSolver) mSolver->forgetDestroyedRoot(this);
  removeAllFilters();
}

bool FilterSet::isMetaBlock() const {
  const FilterType type = getFilterType();
  return type.mType == SetFilter && type.mSetType == MetaBlockSet;
}

template <class Visit> bool FilterSet::walkBelow(FilterSet& root, Visit&& visit) {
  struct Frame {
    FilterSet* set;
    tFilterPosition at;
  };
  std::vector<Frame> stack{{&root, root.mFilters.begin()}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.at == frame.set->mFilters.end()) {
      stack.pop_back();
      // The set whose filters are done is visited after them.
      if (stack.empty()) return false;
      Frame& parent = stack.back();
      if (visit(*parent.set, parent.at)) return true;
      ++parent.at;
      continue;
    }
    if (FilterSet* set = AsSet(*frame.at)) {
      stack.push_back({set, set->mFilters.begin()});
      continue;
    }
    if (visit(*frame.set, frame.at)) return true;
    ++frame.at;
  }
  return false;
}

const Filter* FilterSet::getFilter(const FilterId& id) const {
  return const_cast<FilterSet*>(this)->editFilter(id);
}

Filter* FilterSet::editFilter(const FilterId& id) {
  Filter* found = nullptr;
  walkBelow(*this, [&](FilterSet&, tFilterPosition at) {
    if ((*at)->getFilterDescriptor().mId != id) return false;
    found = *at;
    return true;
  });
  return found;
}

int FilterSet::getFilterOrder(const FilterId& id) const {
  int position = 0;
  for (const Filter* filter : mFilters) {
    if (filter->getFilterDescriptor().mId == id) return position;
    ++position;
  }
  return -1;
}

// ---------------------------------------------------------------------------
// The list and its announcements.

void FilterSet::connectSignals(Filter* filter) {
  filter->mParentSet = this;
  if (isMetaBlock())
    connect(filter, &Filter::filterChanged, this, &FilterSet::onMetaBlockFilterChanged);
  else
    connect(filter, &Filter::filterChanged, this, &FilterSet::onChildFilterChanged);
}

void FilterSet::disconnectSignals(Filter* filter) {
  disconnect(filter, &Filter::filterChanged, this, nullptr);
  filter->mParentSet = nullptr;
}

template <class Emit> void FilterSet::emitUpTheTree(Emit emitFrom) {
  for (FilterSet* set = this; set; set = set->mParentSet) {
    // Above the set where it happened, the event is a change of one of the
    // set's filters, which modifies a meta-block.
    if (set != this && set->isMetaBlock()) set->setAsyncDocumentModified();
    const RelayScope scope(set);
    emitFrom(*set);
  }
}

bool FilterSet::isRelayedBySender() const {
  const QObject* from = sender();
  return from && from == tRelayedSet;
}

void FilterSet::onChildFilterChanged() {
  if (!isRelayedBySender()) relayFilterChanged(false);
}

void FilterSet::onMetaBlockFilterChanged() {
  if (!isRelayedBySender()) relayFilterChanged(true);
}

void FilterSet::relayFilterChanged(bool markThisModified) {
  for (FilterSet* set = this; set; set = set->mParentSet) {
    if (set == this ? markThisModified : set->isMetaBlock()) set->setAsyncDocumentModified();
    const RelayScope scope(set);
    emit set->filterChanged();
  }
}

void FilterSet::insertFilters(int position, Filter* filter, bool flag) {
  assert(filter && !filter->mParentSet && filter != this);
  if (!filter) return;
  const int count = static_cast<int>(mFilters.size());
  auto at = mFilters.end();
  if (position < 0 || position >= count)
    position = count;
  else
    at = std::next(mFilters.begin(), position);
  mFilters.insert(at, filter);
  connectSignals(filter);
  passAcceptUpdate(filter);
  setAsyncDocumentModified();
  const FilterId id = filter->getFilterId();
  const FilterId setId = getFilterId();
  emitUpTheTree([&](FilterSet& set) { emit set.filterAdded(id, position, flag, setId); });
}

void FilterSet::moveFilter(const FilterId& id, int position) {
  const int from = getFilterOrder(id);
  if (from < 0) return;
  const int count = static_cast<int>(mFilters.size());
  const int to = position < 0 || position > count ? count : position;
  if (to == from || to == from + 1) return;
  const auto target = std::next(mFilters.begin(), to);
  mFilters.splice(target, mFilters, std::next(mFilters.begin(), from));
  setAsyncDocumentModified();
  emitUpTheTree([&](FilterSet& set) { emit set.filterMoved(id, position); });
}

void FilterSet::removeFilterAt(tFilterPosition at) {
  Filter* filter = *at;
  const FilterId id = filter->getFilterId();
  mFilters.erase(at);
  setAsyncDocumentModified();
  emitUpTheTree([&](FilterSet& set) { emit set.filterRemoved(id); });
  disconnectSignals(filter);
  delete filter;
}

bool FilterSet::removeFilter(const FilterId& id) {
  FilterSet* holder = nullptr;
  tFilterPosition position;
  if (!walkBelow(*this, [&](FilterSet& set, tFilterPosition at) {
        if ((*at)->getFilterDescriptor().mId != id) return false;
        holder = &set;
        position = at;
        return true;
      }))
    return false;
  holder->removeFilterAt(position);
  return true;
}

void FilterSet::detachDestroyedFilter(Filter* filter) {
  for (auto at = mFilters.begin(); at != mFilters.end(); ++at) {
    if (*at != filter) continue;
    const FilterId id = filter->getFilterDescriptor().mId;
    mFilters.erase(at);
    disconnectSignals(filter);
    setAsyncDocumentModified();
    emitUpTheTree([&](FilterSet& set) { emit set.filterRemoved(id); });
    return;
  }
}

void FilterSet::passAcceptUpdate(Filter* filter) {
  // Only a filter that differs is told, so that filling a set, or joining
  // a deep tree to a set, costs no walk over what is already there: the
  // flags below a filter are those it passed down itself.
  const bool accept = isAsyncDocumentAcceptUpdate();
  if (filter->isAsyncDocumentAcceptUpdate() != accept) filter->setAsyncDocumentAcceptUpdate(accept);
}

Filter* FilterSet::takeLastFilter() {
  Filter* filter = mFilters.back();
  mFilters.pop_back();
  disconnectSignals(filter);
  return filter;
}

void FilterSet::removeAllFilters() {
  // The order of each set destroying its own filters from the last to the
  // first, kept on a stack: a set is destroyed once its list is empty.
  std::vector<Filter*> doomed;
  while (!mFilters.empty()) {
    doomed.push_back(takeLastFilter());
    while (!doomed.empty()) {
      Filter* top = doomed.back();
      FilterSet* set = AsSet(top);
      if (set && !set->mFilters.empty()) {
        doomed.push_back(set->takeLastFilter());
        continue;
      }
      doomed.pop_back();
      delete top;
    }
  }
}

void FilterSet::setFilters(const std::list<Filter*>& filters) {
  removeAllFilters();
  for (Filter* filter : filters) {
    assert(filter && !filter->mParentSet && filter != this);
    if (!filter) continue;
    mFilters.push_back(filter);
    passAcceptUpdate(filter);
    connectSignals(filter);
  }
  setAsyncDocumentModified();
  emitUpTheTree([](FilterSet& set) { emit set.bulkChanged(); });
}

// ---------------------------------------------------------------------------
// The filter operations, over the whole tree. A set below is reached by the
// walk; for it only the filter's own part of the operation runs.

void FilterSet::setAsyncDocumentAcceptUpdate(bool accept) {
  walkBelow(*this, [accept](FilterSet&, tFilterPosition at) {
    if (AsSet(*at))
      (*at)->AsyncDocument::setAsyncDocumentAcceptUpdate(accept);
    else
      (*at)->setAsyncDocumentAcceptUpdate(accept);
    return false;
  });
  AsyncDocument::setAsyncDocumentAcceptUpdate(accept);
}

void FilterSet::updateFilter(bool* started) {
  bool anyStarted = false;
  const auto update = [&anyStarted](Filter& filter, bool ownPartOnly) {
    bool didStart = false;
    if (ownPartOnly)
      filter.Filter::updateFilter(&didStart);
    else
      filter.updateFilter(&didStart);
    anyStarted = anyStarted || didStart;
  };
  walkBelow(*this, [&](FilterSet&, tFilterPosition at) {
    update(**at, AsSet(*at) != nullptr);
    return false;
  });
  update(*this, true);
  if (started && anyStarted) *started = true;
}

void FilterSet::cancelFilterUpdate() {
  walkBelow(*this, [](FilterSet&, tFilterPosition at) {
    if (AsSet(*at))
      (*at)->Filter::cancelFilterUpdate();
    else
      (*at)->cancelFilterUpdate();
    return false;
  });
  Filter::cancelFilterUpdate();
}

bool FilterSet::onConfChanged() {
  bool anyRestarted = false;
  walkBelow(*this, [&anyRestarted](FilterSet&, tFilterPosition at) {
    const bool restarted = AsSet(*at) ? (*at)->Filter::onConfChanged() : (*at)->onConfChanged();
    anyRestarted = anyRestarted || restarted;
    return false;
  });
  const bool restarted = Filter::onConfChanged();
  return anyRestarted || restarted;
}

const ConfContext* FilterSet::getInheritedConfContext() const {
  const FilterSet* root = this;
  while (root->mParentSet) root = root->mParentSet;
  return root->mSolver ? root->mSolver->getConfContext() : nullptr;
}

// ---------------------------------------------------------------------------
// Data and the stored form.

bool FilterSet::setFilterData(const QVariant& data, const std::string& buildId) {
  const FilterType type = getFilterType();
  if (type.mType != SetFilter || type.mSetType != AttributeValuesSet) return true;
  mDescriptor.setFilterData(data, buildId);
  const QString name = AttributeFilterHelper::GetAttributeName(data);
  const bool naSwitch = AttributeFilterHelper::GetNAButtonState(data);
  QVariantList valuesData{name};
  for (const QVariant& value : AttributeFilterHelper::GetValues(data))
    valuesData.append(value.toString());
  const QVariantList nameData{name};
  for (Filter* filter : mFilters) {
    const std::uint32_t filterType = filter->getFilterType().mType;
    if (filterType == AttributeValuesFilter) {
      filter->setFilterData(valuesData, buildId);
    } else if (filterType == HasFieldFilter) {
      filter->setFilterActive(naSwitch);
      filter->setFilterData(nameData, buildId);
    }
  }
  return true;
}

const QVariant& FilterSet::getFilterData() {
  if (isMetaBlock()) {
    QVariantList data;
    data.reserve(static_cast<int>(3 * mFilters.size()));
    for (const Filter* filter : mFilters) {
      const FilterType type = filter->getFilterType();
      data.append(static_cast<qlonglong>(type.mType));
      data.append(static_cast<qlonglong>(type.mSetType));
      data.append(filter->getFilterData());
    }
    mDescriptor.setFilterData(data, std::string());
  }
  return mDescriptor.mData;
}

void FilterSet::filterToVariantMap(QVariantMap& map) const {
  Filter::filterToVariantMap(map);
  QVariantList filters;
  filters.reserve(static_cast<int>(mFilters.size()));
  for (const Filter* filter : mFilters) {
    QVariantMap member;
    filter->filterToVariantMap(member);
    filters.append(member);
  }
  map.insert(form::kFilters, filters);
}

bool FilterSet::filterFromVariantMap(const QVariantMap& map, bool newIds) {
  if (!Filter::filterFromVariantMap(map, newIds)) return false;
  const auto stored = map.constFind(form::kFilters);
  if (stored == map.constEnd() || stored->userType() != QMetaType::QVariantList) {
    LogQueryWarning("Fail to load FilterSet, missing Filters Data");
    return false;
  }
  const QVariantList members = stored->toList();
  std::vector<std::unique_ptr<Filter>> read;
  read.reserve(static_cast<std::size_t>(members.size()));
  for (const QVariant& member : members) {
    if (member.userType() != QMetaType::QVariantMap) return false;
    const QVariantMap memberMap = member.toMap();
    std::uint32_t type = NoFilter;
    if (!form::ReadUnsigned(memberMap, form::kType, type)) return false;
    std::unique_ptr<Filter> filter;
    if (type == SetFilter)
      filter = std::make_unique<FilterSet>(FilterId::null, GenericSet);
    else
      filter = std::make_unique<Filter>(FilterId::null, FilterType{});
    // The stored form keeps no ids: a member read back is a new filter and
    // gets a fresh id, also when the set keeps its own (an undo restoring a
    // removed block). A member that reads only in part is kept as far as it
    // read.
    filter->filterFromVariantMap(memberMap, true);
    read.push_back(std::move(filter));
  }
  removeAllFilters();
  for (std::unique_ptr<Filter>& owned : read) {
    Filter* filter = owned.release();
    mFilters.push_back(filter);
    passAcceptUpdate(filter);
    connectSignals(filter);
  }
  setAsyncDocumentModified();
  emitUpTheTree([](FilterSet& set) { emit set.bulkChanged(); });
  return true;
}

} // namespace kv::client
