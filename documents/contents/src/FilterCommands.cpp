/*
 * Undoable creation, removal, copying, moving and updating of the filters in an object group.
 * Commands hold ids and descriptors, not filter pointers, since undo and redo destroy and recreate
 * filters. Each run walks from the container to the group, its solver, the root set and the
 * filter, and does nothing to a filter it cannot reach. Filters have to come back under their old
 * ids, or later commands on the undo stack would no longer find them.
 */
#include <TaskCore/FilterCommands.h>

#include <TaskCore/Container.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/ObjectGroupModel.h>

#include <list>
#include <utility>
#include <vector>

namespace kv::client {

namespace {

ObjectGroupModel* FindGroup(const kv::asset::Container* container, const QByteArray& id) {
  return container ? container->getContent<ObjectGroupModel>(id) : nullptr;
}

// Group, solver and root set may each be missing; any gap gives null, which callers test once.
FilterSet* RootSet(ObjectGroupModel* group) {
  FilterSolver* solver = group ? group->editFilterSolver() : nullptr;
  return solver ? solver->getRootFilter() : nullptr;
}

Filter* FindFilter(ObjectGroupModel* group, const Filter::FilterId& id) {
  FilterSet* root = RootSet(group);
  return root && !id.isNull() ? root->editFilter(id) : nullptr;
}

// A meta block is a set whose own content travels in its filter data, so creating and removing it
// take extra steps.
bool IsMetaBlock(const Filter::FilterType& type) {
  return type.mType == Filter::SetFilter && type.mSetType == Filter::MetaBlockSet;
}

} // namespace

// --- CreateRemoveFilterCommand ----------------------------------------------

CreateRemoveFilterCommand::CreateRemoveFilterCommand(
    const QString& text, kv::asset::Container* container, const QByteArray& groupId,
    const Filter::FilterDescriptor& descriptor, bool remove, int position,
    const Filter::FilterId& parentId, QUndoCommand* parent)
    : GenericContainerCommand(text, container, parent), mGroupId(groupId),
      mDescriptor(descriptor), mRemove(remove), mFirstCreation(!remove), mPosition(position),
      mParentId(parentId) {}

// One class serves both directions: a removing command is a creating one with redo and undo
// swapped.
void CreateRemoveFilterCommand::redo() { mRemove ? removeFilter() : create(); }

void CreateRemoveFilterCommand::undo() { mRemove ? create() : removeFilter(); }

// Makes the filter from the descriptor. The first successful run of a creating command only
// applies the descriptor; later runs, and each run for a removing command, bring back an earlier
// filter and so also restore meta block content and update the filter.
void CreateRemoveFilterCommand::create() {
  ObjectGroupModel* group = FindGroup(getContainer(), mGroupId);
  if (!group) return;
  const Filter::FilterId id =
      group->createFilter(mDescriptor.mType, mParentId, mPosition, mDescriptor.mId, mFirstCreation);
  // A group that could not make the filter answers the null id; keeping the
  // descriptor's id lets a later run try again under the same id.
  if (id.isNull()) return;
  // The id is kept so that removeFilter finds this filter and the next create asks for the same
  // id.
  mDescriptor.mId = id;
  Filter* filter = FindFilter(group, id);
  if (filter) {
    filter->applyFilterDescriptorExceptId(mDescriptor);
    if (!mFirstCreation) {
      if (IsMetaBlock(mDescriptor.mType)) {
        // The data is emptied under its current build id first; the nested content is then read
        // from the map that removeFilter saved in the descriptor.
        filter->setFilterData(QVariant(), filter->getDataBuildId());
        filter->filterFromVariantMap(mDescriptor.getFilterData().toMap(), false);
      }
      filter->updateFilter();
    }
  }
  mFirstCreation = false;
}

void CreateRemoveFilterCommand::removeFilter() {
  ObjectGroupModel* group = FindGroup(getContainer(), mGroupId);
  Filter* filter = FindFilter(group, mDescriptor.mId);
  if (!filter) return;
  // The content has to be saved before the filter goes, as it may have changed since the
  // descriptor was made. Other filter types come back with the descriptor as it stands.
  if (IsMetaBlock(mDescriptor.mType)) {
    QVariantMap content;
    filter->filterToVariantMap(content);
    mDescriptor.setFilterData(content, mDescriptor.getFilterDataBuild());
  }
  group->removeFilter(mDescriptor.mId);
}

// --- CopyFilterCommand --------------------------------------------------------

CopyFilterCommand::CopyFilterCommand(const QString& text, kv::asset::Container* container,
                                     const QByteArray& targetGroupId,
                                     const QByteArray& sourceGroupId,
                                     const Filter::FilterId& sourceFilterId, int position,
                                     const Filter::FilterId& targetParentId, QUndoCommand* parent)
    : QUndoCommand(text, parent), mContainer(container), mSourceGroupId(sourceGroupId),
      mTargetGroupId(targetGroupId), mSourceFilterId(sourceFilterId), mPosition(position),
      mTargetParentId(targetParentId) {}

void CopyFilterCommand::redo() {
  ObjectGroupModel* source = FindGroup(mContainer, mSourceGroupId);
  ObjectGroupModel* target = FindGroup(mContainer, mTargetGroupId);
  Filter* filter = FindFilter(source, mSourceFilterId);
  // Reset before the early return, so that undo after a redo that copied nothing does not remove a
  // filter from an earlier run.
  mCreatedId = Filter::FilterId::null;
  if (!target || !filter) return;
  // The whole tree is read before anything is created: when both groups are
  // one, the new filters may move the source in its list or, copied into the
  // source block itself, would be walked as part of the source.
  struct Copied {
    Filter::FilterDescriptor descriptor;
    std::size_t parent;
  };
  // Marks the entry without a parent in the tree; the other entries hold the index of their set.
  constexpr std::size_t cTop = static_cast<std::size_t>(-1);
  std::vector<Copied> tree; // parents before their filters, each set's filters in order
  std::vector<std::pair<const Filter*, std::size_t>> pending{{filter, cTop}};
  while (!pending.empty()) {
    const auto [current, parent] = pending.back();
    pending.pop_back();
    tree.push_back({current->getFilterDescriptor(), parent});
    if (const auto* set = qobject_cast<const FilterSet*>(current)) {
      const std::size_t index = tree.size() - 1;
      const std::list<Filter*>& filters = set->getFilters();
      // The stack hands out the last entry first, so pushing in reverse keeps each set's order.
      // For a set S holding A and B, with C inside A, the tree becomes S, A, C, B with parents
      // cTop, 0, 1, 0.
      for (auto it = filters.rbegin(); it != filters.rend(); ++it) pending.emplace_back(*it, index);
    }
  }

  std::vector<Filter::FilterId> created(tree.size());
  // Parents stand before their filters, so created[copied.parent] is already decided when a nested
  // filter is reached. Only the top filter takes the requested parent and position; each copy gets
  // a new id because the null id is passed.
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const Copied& copied = tree[i];
    const bool top = copied.parent == cTop;
    // A filter whose set could not be made is left out with what it holds,
    // rather than landing in the root set.
    if (!top && created[copied.parent].isNull()) continue;
    created[i] = target->createFilter(copied.descriptor.mType,
                                      top ? mTargetParentId : created[copied.parent],
                                      top ? mPosition : -1, Filter::FilterId::null, false);
    if (Filter* made = FindFilter(target, created[i]))
      made->applyFilterDescriptorExceptId(copied.descriptor);
  }
  // The tree holds at least the source filter, so front() exists. It is null when the top filter
  // could not be made, and then undo has nothing to remove.
  mCreatedId = created.front();
  if (Filter* made = FindFilter(target, mCreatedId)) made->updateFilter();
}

void CopyFilterCommand::undo() {
  ObjectGroupModel* target = FindGroup(mContainer, mTargetGroupId);
  if (target && !mCreatedId.isNull()) target->removeFilter(mCreatedId);
}

// --- MoveFilterCommand --------------------------------------------------------

MoveFilterCommand::MoveFilterCommand(const QString& text, kv::asset::Container* container,
                                     const QByteArray& groupId, const Filter::FilterId& filterId,
                                     int newPosition, QUndoCommand* parent)
    : QUndoCommand(text, parent), mContainer(container), mGroupId(groupId), mFilterId(filterId),
      mNewPosition(newPosition) {
  // The order is taken in the root set before any move; a negative result marks a filter that is
  // not there.
  if (FilterSet* root = RootSet(FindGroup(container, groupId)))
    mOldPosition = root->getFilterOrder(filterId);
}

void MoveFilterCommand::redo() {
  FilterSet* root = RootSet(FindGroup(mContainer, mGroupId));
  // A filter that was not in the set at construction has no place to go
  // back to, so the command leaves the set alone both ways.
  if (!root || mOldPosition < 0 || root->getFilterOrder(mFilterId) < 0) return;
  root->moveFilter(mFilterId, mNewPosition);
}

// With B first at 1 in A B C D and now at 3 in A C D B, position 1 puts it before C again. With C
// first at 2 and now at 0 in C A B D, position 2 would put it before B, so 3 is passed and it
// lands before D.
void MoveFilterCommand::undo() {
  FilterSet* root = RootSet(FindGroup(mContainer, mGroupId));
  if (!root || mOldPosition < 0) return;
  const int current = root->getFilterOrder(mFilterId);
  if (current < 0 || current == mOldPosition) return;
  // moveFilter places before the filter now at the position, counted with
  // the moved one still in the list.
  root->moveFilter(mFilterId, current > mOldPosition ? mOldPosition : mOldPosition + 1);
}

// --- UpdateFilterCommand ------------------------------------------------------

UpdateFilterCommand::UpdateFilterCommand(const QString& text, kv::asset::Container* container,
                                         const QByteArray& groupId,
                                         const Filter::FilterDescriptor& newDescriptor,
                                         QUndoCommand* parent)
    : QUndoCommand(text, parent), mContainer(container), mGroupId(groupId),
      mNewDescriptor(newDescriptor) {
  // The id inside the new descriptor chooses the filter, so the old and the new descriptor name
  // the same one.
  if (Filter* filter = FindFilter(FindGroup(container, groupId), newDescriptor.mId))
    mOldDescriptor = filter->getFilterDescriptor();
}

void UpdateFilterCommand::redo() { apply(mNewDescriptor); }

void UpdateFilterCommand::undo() { apply(mOldDescriptor); }

void UpdateFilterCommand::apply(const Filter::FilterDescriptor& descriptor) {
  ObjectGroupModel* group = FindGroup(mContainer, mGroupId);
  if (!group) return;
  if (Filter* filter = FindFilter(group, descriptor.mId)) {
    filter->applyFilterDescriptorExceptId(descriptor);
    filter->updateFilter();
  }
  // The solver is updated after the filter has its new settings, and also when the filter was not
  // found.
  if (FilterSolver* solver = group->editFilterSolver()) solver->updateSolver(false);
}

} // namespace kv::client
