#pragma once

// The drag signals that shapes and pictures share: a left-button drag of a
// selected item is announced by moveStart(), each position change during
// it by moved() (centerChanged() relayed), its end by moveEnd().

#include <QGraphicsSceneMouseEvent>
#include <QObject>

namespace kv::drawing::view::drag {

template <class Item> bool isDrag(const Item* item, const QGraphicsSceneMouseEvent* event) {
  return item->isSelected() && event->button() == Qt::LeftButton;
}

template <class Item> void begin(Item* item, const QGraphicsSceneMouseEvent* event) {
  if (!isDrag(item, event)) return;
  emit item->moveStart();
  QObject::connect(item, &Item::centerChanged, item, &Item::moved, Qt::UniqueConnection);
}

template <class Item> void end(Item* item, const QGraphicsSceneMouseEvent* event) {
  if (!isDrag(item, event)) return;
  QObject::disconnect(item, &Item::centerChanged, item, &Item::moved);
  emit item->moveEnd();
}

} // namespace kv::drawing::view::drag
