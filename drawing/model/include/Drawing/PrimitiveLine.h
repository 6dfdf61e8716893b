#pragma once

#include <Drawing/PrimitiveInterface.h>

#include <QColor>
#include <QLineF>

namespace kv::drawing::model {

/// A segment with a head at either end. Head types: 0 none, 1 open arrow,
/// 2 closed arrow, 3 disc, 4 square, 5 diamond; a new line has an open
/// arrow at its end. Ownership and threads as for every primitive.
class DRAWING_EXPORT PrimitiveLine : public PrimitiveInterface {
  Q_OBJECT
  Q_PROPERTY(QLineF line READ line WRITE setLine NOTIFY lineChanged)
  Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY borderColorChanged)
  Q_PROPERTY(int borderSize READ borderSize WRITE setBorderSize NOTIFY borderSizeChanged)
  Q_PROPERTY(int arrowHeadStart READ arrowHeadStart WRITE setArrowHeadStart NOTIFY arrowHeadStartChanged)
  Q_PROPERTY(int arrowHeadStartSize READ arrowHeadStartSize WRITE setArrowHeadStartSize NOTIFY
                 arrowHeadStartSizeChanged)
  Q_PROPERTY(int arrowHeadEnd READ arrowHeadEnd WRITE setArrowHeadEnd NOTIFY arrowHeadEndChanged)
  Q_PROPERTY(int arrowHeadEndSize READ arrowHeadEndSize WRITE setArrowHeadEndSize NOTIFY
                 arrowHeadEndSizeChanged)

public:
  static const QString sType;

  explicit PrimitiveLine(QObject* parent = nullptr);
  ~PrimitiveLine() override;

  QLineF line() const;
  QColor borderColor() const;
  int borderSize() const;
  int arrowHeadStart() const;
  int arrowHeadStartSize() const;
  int arrowHeadEnd() const;
  int arrowHeadEndSize() const;

  QString type() const override;
  bool getParameters(QVariantMap& parameters) const override;
  bool setParameters(const QVariantMap& parameters) override;
  bool toQVariantMap(QVariantMap& map) const override;
  bool fromQVariantMap(const QVariantMap& map) override;

public slots:
  void setLine(const QLineF& line);
  void setBorderColor(const QColor& color);
  void setBorderSize(int size);
  /// A type outside 0 to 5 is ignored.
  void setArrowHeadStart(int type);
  /// A negative size is ignored.
  void setArrowHeadStartSize(int size);
  void setArrowHeadEnd(int type);
  void setArrowHeadEndSize(int size);

signals:
  void lineChanged();
  void borderColorChanged();
  void borderSizeChanged();
  void arrowHeadStartChanged();
  void arrowHeadStartSizeChanged();
  void arrowHeadEndChanged();
  void arrowHeadEndSizeChanged();

private:
  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace kv::drawing::model
