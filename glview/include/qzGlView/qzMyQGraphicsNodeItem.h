#pragma once

#include <qzGlView/qzGlViewExport.h>

#include <QGraphicsRectItem>

/// A node of the renderer's item tree: an empty rectangle that draws nothing.
class QZGLVIEW_EXPORT MyQGraphicsNodeItem : public QGraphicsRectItem {
public:
  explicit MyQGraphicsNodeItem(QGraphicsItem* parent = nullptr);
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
};
