#include <TaskCore/FilterEditActions.h>

#include <TaskCore/Container.h>
#include <TaskCore/FilterCommands.h>

#include <KalKernel/kalActionManager.h>

#include "FilterTreeLookup.h"

#include <QCoreApplication>

#include <utility>

namespace kv::client {

namespace {

QString Tr(const char* context, const char* text) {
  return QCoreApplication::translate(context, text);
}

/// The command removing the filter at its place; null when the container,
/// the group or the filter is missing.
QUndoCommand* MakeRemoveCommand(const QString& text, kv::asset::Container* container,
                                const QByteArray& groupId, const Filter::FilterId& filterId) {
  const impl::FilterPlace place =
      impl::LocateFilter(impl::RootFilterSet(impl::FindObjectGroup(container, groupId)), filterId);
  if (!place.mFilter) return nullptr;
  // The set and position the filter has now: undo puts it back there, so a
  // filter taken out of a meta-block or an attribute-values set returns
  // into it and the tree keeps its meaning.
  return new CreateRemoveFilterCommand(text, container, groupId,
                                       place.mFilter->getFilterDescriptor(), true, place.mPosition,
                                       place.mParentId);
}

} // namespace

// --- RemoveFilterAction -------------------------------------------------------

RemoveFilterAction::RemoveFilterAction(kal::kalActionManager* manager)
    : kalAction(QStringLiteral("RemoveFilterAction"), Tr("RemoveFilterAction", "Remove filter"),
                manager) {
  connect(this, &QAction::triggered, this, &RemoveFilterAction::onTriggered);
}

RemoveFilterAction::~RemoveFilterAction() = default;

void RemoveFilterAction::setData(kv::asset::Container* container, const QByteArray& groupId,
                                 const Filter::FilterId& filterId) {
  mContainer = container;
  mGroupId = groupId;
  mFilterId = filterId;
}

void RemoveFilterAction::onTriggered() {
  kal::kalActionManager* manager = getActionManager();
  if (!manager) return;
  if (QUndoCommand* command = MakeRemoveCommand(Tr("RemoveFilterAction", "Remove filter"),
                                                mContainer.data(), mGroupId, mFilterId))
    manager->pushCommand(command, true);
}

// --- BatchRemoveFilterAction --------------------------------------------------

BatchRemoveFilterAction::BatchRemoveFilterAction(kal::kalActionManager* manager)
    : kalAction(QStringLiteral("BatchRemoveFilterAction"),
                Tr("BatchRemoveFilterAction", "Remove Filters"), manager) {
  connect(this, &QAction::triggered, this, &BatchRemoveFilterAction::onTriggered);
}

BatchRemoveFilterAction::~BatchRemoveFilterAction() = default;

void BatchRemoveFilterAction::setData(kv::asset::Container* container, const QByteArray& groupId,
                                      std::vector<Filter::FilterId> filterIds) {
  mContainer = container;
  mGroupId = groupId;
  mFilterIds = std::move(filterIds);
}

void BatchRemoveFilterAction::onTriggered() {
  kal::kalActionManager* manager = getActionManager();
  const FilterSet* root = impl::RootFilterSet(impl::FindObjectGroup(mContainer.data(), mGroupId));
  if (!manager || !root) return;
  // An empty macro would still be an undo step that does nothing.
  bool any = false;
  for (const Filter::FilterId& id : mFilterIds) any = any || root->getFilter(id);
  if (!any) return;
  const QString text = Tr("BatchRemoveFilterAction", "Remove Filters");
  manager->beginCommandMacro(text);
  // Each removal runs as it is pushed, so each later place is read after
  // the earlier filters are gone; undo restores them in reverse order.
  for (const Filter::FilterId& id : mFilterIds)
    if (QUndoCommand* command = MakeRemoveCommand(text, mContainer.data(), mGroupId, id))
      manager->pushCommand(command, true);
  manager->endCommandMacro();
}

// --- Copy and move -----------------------------------------------------------

FilterTransferAction::FilterTransferAction(const char* name, const QString& text,
                                           kal::kalActionManager* manager)
    : kalAction(QString::fromLatin1(name), text, manager) {
  connect(this, &QAction::triggered, this, &FilterTransferAction::onTriggered);
}

FilterTransferAction::~FilterTransferAction() = default;

void FilterTransferAction::setData(kv::asset::Container* container,
                                   const QByteArray& targetGroupId,
                                   const QByteArray& sourceGroupId,
                                   const Filter::FilterId& filterId, int position,
                                   const Filter::FilterId& targetParentId) {
  mContainer = container;
  mTargetGroupId = targetGroupId;
  mSourceGroupId = sourceGroupId;
  mFilterId = filterId;
  mPosition = position;
  mTargetParentId = targetParentId;
}

CopyFilterAction::CopyFilterAction(kal::kalActionManager* manager)
    : FilterTransferAction("CopyFilterAction", Tr("CopyFilterAction", "Copy filter"), manager) {}

CopyFilterAction::~CopyFilterAction() = default;

void CopyFilterAction::onTriggered() {
  kal::kalActionManager* manager = getActionManager();
  if (!manager || !mContainer) return;
  manager->pushCommand(new CopyFilterCommand(Tr("CopyFilterAction", "Copy filter"),
                                             mContainer.data(), mTargetGroupId, mSourceGroupId,
                                             mFilterId, mPosition, mTargetParentId),
                       true);
}

MoveFilterAction::MoveFilterAction(kal::kalActionManager* manager)
    : FilterTransferAction("MoveFilterAction", Tr("MoveFilterAction", "Move filter"), manager) {}

MoveFilterAction::~MoveFilterAction() = default;

void MoveFilterAction::onTriggered() {
  kal::kalActionManager* manager = getActionManager();
  kv::asset::Container* container = mContainer.data();
  const FilterSet* root = impl::RootFilterSet(impl::FindObjectGroup(container, mSourceGroupId));
  const impl::FilterPlace place = impl::LocateFilter(root, mFilterId);
  if (!manager || !place.mFilter) return;

  const QString text = Tr("MoveFilterAction", "Move filter");
  if (mTargetGroupId == mSourceGroupId) {
    // The move command reorders the root set only.
    if (root->getFilterOrder(mFilterId) < 0) return;
    manager->pushCommand(
        new MoveFilterCommand(text, container, mSourceGroupId, mFilterId, mPosition), true);
    return;
  }
  // Where the target group or the set named in it is missing, the copy
  // would do nothing and the removal would lose the filter.
  if (!impl::CanReceiveFilter(impl::FindObjectGroup(container, mTargetGroupId), mTargetParentId))
    return;
  QUndoCommand* removal = MakeRemoveCommand(Tr("MoveFilterAction", "Remove filter"), container,
                                            mSourceGroupId, mFilterId);
  manager->beginCommandMacro(text);
  manager->pushCommand(new CopyFilterCommand(Tr("MoveFilterAction", "Copy filter"), container,
                                             mTargetGroupId, mSourceGroupId, mFilterId, mPosition,
                                             mTargetParentId),
                       true);
  manager->pushCommand(removal, true);
  manager->endCommandMacro();
}

// --- UpdateFilterAction -------------------------------------------------------

UpdateFilterAction::UpdateFilterAction(kal::kalActionManager* manager)
    : kalAction(QStringLiteral("UpdateFilterAction"), Tr("UpdateFilterAction", "Update filter"),
                manager) {
  connect(this, &QAction::triggered, this, &UpdateFilterAction::onTriggered);
}

UpdateFilterAction::~UpdateFilterAction() = default;

void UpdateFilterAction::setData(kv::asset::Container* container, const QByteArray& groupId,
                                 const Filter::FilterDescriptor& descriptor) {
  mContainer = container;
  mGroupId = groupId;
  mDescriptor = descriptor;
}

void UpdateFilterAction::onTriggered() {
  kal::kalActionManager* manager = getActionManager();
  if (!manager || !mContainer) return;
  manager->pushCommand(new UpdateFilterCommand(Tr("UpdateFilterCommand", "Update filter"),
                                               mContainer.data(), mGroupId, mDescriptor),
                       true);
}

} // namespace kv::client
