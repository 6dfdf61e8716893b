#pragma once

// Finding an object group of a container and a filter's place in its tree,
// as the filter actions need it before they build their commands.

#include <TaskCore/Container.h>
#include <TaskCore/Filter.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/ObjectGroupModel.h>

#include <QByteArray>

#include <vector>

namespace kv::client::impl {

inline ObjectGroupModel* FindObjectGroup(const kv::asset::Container* container,
                                         const QByteArray& groupId) {
  return container ? container->getContent<ObjectGroupModel>(groupId) : nullptr;
}

/// The root filter set of the group's solver; null without group or solver.
inline FilterSet* RootFilterSet(ObjectGroupModel* group) {
  FilterSolver* solver = group ? group->editFilterSolver() : nullptr;
  return solver ? solver->getRootFilter() : nullptr;
}

/// Whether the group can take a new filter under `parentId`: it has a root
/// set and the id is null, the root's own or that of a set in its tree, as
/// the group's createFilter accepts it.
inline bool CanReceiveFilter(ObjectGroupModel* group, const Filter::FilterId& parentId) {
  const FilterSet* root = RootFilterSet(group);
  if (!root) return false;
  if (parentId.isNull() || parentId == root->getFilterId()) return true;
  const Filter* parent = root->getFilter(parentId);
  return parent && parent->getFilterType().mType == Filter::SetFilter;
}

/// Where a filter stands in a tree: the set that holds it directly (the
/// null id for the root set, as the create command takes it) and its
/// position in that set.
struct FilterPlace {
  const Filter* mFilter = nullptr;
  Filter::FilterId mParentId;
  int mPosition = -1;
};

/// Walks the tree with an explicit stack, so that a deep chain of sets
/// costs no call stack. An empty place (null filter) when the tree does not
/// hold the id.
inline FilterPlace LocateFilter(const FilterSet* root, const Filter::FilterId& id) {
  FilterPlace place;
  if (!root || id.isNull()) return place;
  std::vector<const FilterSet*> pending{root};
  while (!pending.empty()) {
    const FilterSet* set = pending.back();
    pending.pop_back();
    int position = 0;
    for (const Filter* filter : set->getFilters()) {
      if (filter->getFilterId() == id) {
        place.mFilter = filter;
        place.mParentId = set == root ? Filter::FilterId::null : set->getFilterId();
        place.mPosition = position;
        return place;
      }
      if (const auto* child = dynamic_cast<const FilterSet*>(filter)) pending.push_back(child);
      ++position;
    }
  }
  return place;
}

} // namespace kv::client::impl
