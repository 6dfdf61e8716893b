#pragma once

// The drag signals that shapes and pictures share: a left-button drag of a
// selected item is announced by moveStart(), each position change during
// it by moved() (centerChanged() relayed), its end by moveEnd().

#include <QGraphicsSceneMouseEvent>
#include <QObject>

namespace kv::drawing::view::drag {

template <class Item> void begin(Item* item, const QGraphicsSceneMouseEvent* event) {
  if (!item->isSelected() || event->button() != Qt::LeftButton) return;
  emit item->moveStart();
  QObject::connect(item, &Item::centerChanged, item, &Item::moved, Qt::UniqueConnection);
}

// The relay marks a drag in progress: a drag whose item lost its selection
// before the release still ends, so starts and ends come in pairs and no
// later move is taken for part of the drag.
template <class Item> void end(Item* item, const QGraphicsSceneMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (QObject::disconnect(item, &Item::centerChanged, item, &Item::moved)) emit item->moveEnd();
}

} // namespace kv::drawing::view::drag
