#pragma once

// What the list tools (export, colour, cut plane) do alike with their
// content container: trigger the list's create and move actions, take a
// plain left double click on the empty list, open the list's paste menu,
// forget the active group when the tool is switched, and drop the rows of
// a removed entry. Internal to the library; GUI thread only.

#include "ServicesActions.h"

#include <LumerisWidgets/ContentContainerInterface.h>

#include <TaskCore/ContentListActions.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/ServicesInterface.h>

#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>

#include <list>

namespace kv::client::impl {

/// Triggers the create action `name` on the list with the tool's "editing"
/// flag set, so that the entry the trigger adds is taken over; the flag is
/// never left set, so no later paste or undo is taken for it. Nothing
/// happens when the container, the list id or the action is missing.
template <class T>
void TriggerCreate(QObject* tool, ServicesInterface* services, const char* name,
                   kv::asset::Container* container, const QByteArray& listId) {
  auto* create = widgets::FindAction<CreateAction<T>>(services, name);
  if (!container || listId.isNull() || !create) return;
  tool->setProperty("editing", true);
  create->mContainer = container;
  create->mListId = listId;
  create->mServices = services;
  create->mUndoable = true;
  create->trigger();
  tool->setProperty("editing", false);
}

/// Triggers the move action `name` on the tool's list.
template <class T>
void TriggerMove(const ContentContainerInterface& tool, const char* name, int from, int to) {
  kv::asset::Container* container = tool.editTaskContainer();
  auto* move = widgets::FindAction<MoveAction<T>>(tool.getServices(), name);
  if (!container || tool.getOrderedListModelId().isNull() || !move) return;
  move->mContainer = container;
  move->mListId = tool.getOrderedListModelId();
  move->mFrom = from;
  move->mTo = to;
  move->trigger();
}

/// Removes the object group `id` from the list with the remove action
/// `name`, clearing the active object group first when it is this group.
template <class T>
void RemoveGroup(ServicesInterface* services, const char* name, kv::asset::Container* container,
                 const QByteArray& listId, const QByteArray& id) {
  if (!container || id.isNull() || !services) return;
  if (services->mContext && services->mContext->getActiveObjectGroupId() == id)
    services->mContext->setActiveObjectGroup(QByteArray());
  auto* remove = widgets::FindAction<RemoveAction<T>>(services, name);
  if (!remove) return;
  remove->mContainer = container;
  remove->mListId = listId;
  remove->mContentIds = {id};
  remove->trigger();
}

inline bool IsPlainLeftDoubleClick(const QEvent* event) {
  if (event->type() != QEvent::MouseButtonDblClick) return false;
  const auto* mouse = static_cast<const QMouseEvent*>(event);
  return mouse->button() == Qt::LeftButton && mouse->modifiers() == Qt::NoModifier;
}

/// The paste menu of the empty list: at the top for a click on the header
/// band (its height and 13 pixels), at the end below it.
inline void ShowListMenu(ContentContainerInterface& tool, QContextMenuEvent* event,
                         PasteContentTranslatorInterface* translator, int headerHeight) {
  QMenu menu;
  const bool pasteBefore = event->y() <= headerHeight + 13;
  tool.onContentWidgetShowContextMenu(QByteArray(), event->modifiers(), menu, translator, true,
                                      pasteBefore, nullptr, nullptr);
  if (menu.isEmpty()) return;
  menu.exec(QCursor::pos());
  event->accept();
}

/// A switch of tools: no active group, no selection.
inline void ForgetActiveGroup(ContentContainerInterface& tool) {
  ServicesInterface* services = tool.getServices();
  if (!services || !services->mContext) return;
  services->mContext->setActiveObjectGroup(QByteArray());
  tool.onContentWidgetClicked(QByteArray(), Qt::NoModifier, true);
}

/// Unregisters and forgets every row bound to `id`.
template <class Row, class Unregister>
void RemoveRows(std::list<Row*>& rows, const QByteArray& id, Unregister unregister) {
  for (auto it = rows.begin(); it != rows.end();) {
    if ((*it)->getObjectGroupId() == id) {
      unregister(*it);
      it = rows.erase(it);
    } else {
      ++it;
    }
  }
}

} // namespace kv::client::impl
