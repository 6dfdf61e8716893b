/*
 * A zero-sized rectangle item that paints nothing itself, usable as parent.
 */
#include <qzGlView/qzMyQGraphicsNodeItem.h>

MyQGraphicsNodeItem::MyQGraphicsNodeItem(QGraphicsItem* parent) : QGraphicsRectItem(0, 0, 0, 0, parent) {}

void MyQGraphicsNodeItem::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) {}
