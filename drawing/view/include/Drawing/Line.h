#pragma once

#include <Drawing/Shape.h>

#include <QLineF>

namespace kv::drawing::view {

/// A segment with a head at either end, the item centred on the rectangle
/// the two points span. Head types: 0 none, 1 open arrow, 2 closed arrow,
/// 3 disc, 4 square turned with the line, 5 diamond; a head of size s
/// reaches s back from its point. Ownership and threads as for `Shape`.
class DRAWING_EXPORT Line : public Shape {
  Q_OBJECT
  Q_PROPERTY(QLineF line READ line WRITE setLine NOTIFY lineChanged)
  Q_PROPERTY(int arrowHeadStart READ arrowHeadStart WRITE setArrowHeadStart NOTIFY arrowHeadStartChanged)
  Q_PROPERTY(int arrowHeadEnd READ arrowHeadEnd WRITE setArrowHeadEnd NOTIFY arrowHeadEndChanged)
  Q_PROPERTY(int arrowHeadStartSize READ arrowHeadStartSize WRITE setArrowHeadStartSize NOTIFY
                 arrowHeadStartSizeChanged)
  Q_PROPERTY(int arrowHeadEndSize READ arrowHeadEndSize WRITE setArrowHeadEndSize NOTIFY arrowHeadEndSizeChanged)

public:
  Line();
  ~Line() override;

  /// The two points in parent coordinates.
  QLineF line() const;
  int arrowHeadStart() const;
  int arrowHeadEnd() const;
  int arrowHeadStartSize() const;
  int arrowHeadEndSize() const;

  /// The segment united with the rectangles of both heads.
  QRectF boundingRect() const override;

public slots:
  void setLine(const QLineF& line);
  /// Types outside 0 to 5 and negative sizes are refused.
  void setArrowHeadStart(int type);
  void setArrowHeadEnd(int type);
  void setArrowHeadStartSize(int size);
  void setArrowHeadEndSize(int size);

signals:
  void lineChanged();
  void arrowHeadStartChanged();
  void arrowHeadEndChanged();
  void arrowHeadStartSizeChanged();
  void arrowHeadEndSizeChanged();

protected:
  void paintShape(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
  bool changeHead(int& stored, int value, bool valid);
  void drawArrowHead(QPainter* painter, bool start) const;
  QRectF arrowHeadRect(bool start) const;

  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace kv::drawing::view
