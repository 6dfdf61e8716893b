/*
 * Holds the state of a text primitive as Qt properties, so that UpdateCommand can read and set one
 * by name, through its setter. Saving and loading go through toQVariantMap and fromQVariantMap,
 * the form from which DeleteCommand rebuilds a text on undo. Stacking order stays in the base
 * class.
 */
#pragma once

#include <Drawing/PrimitiveInterface.h>

#include <QColor>
#include <QFont>
#include <QPointF>

namespace kv::drawing::model {

/// A block of text, plain or HTML, wrapped at `width`. Only the family and
/// the point size of the font are stored. Ownership and threads as for
/// every primitive.
class DRAWING_EXPORT PrimitiveText : public PrimitiveInterface {
  Q_OBJECT
  Q_PROPERTY(QPointF pos READ pos WRITE setPos NOTIFY posChanged)
  Q_PROPERTY(float width READ width WRITE setWidth NOTIFY widthChanged)
  Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
  Q_PROPERTY(QString html READ html WRITE setHtml NOTIFY htmlChanged)
  Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY borderColorChanged)
  Q_PROPERTY(int borderSize READ borderSize WRITE setBorderSize NOTIFY borderSizeChanged)
  Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor NOTIFY fillColorChanged)
  Q_PROPERTY(bool isRichText READ isRichText WRITE setIsRichText NOTIFY isRichTextChanged)

public:
  static const QString sType;
  /// The family and point size of a text whose stored style names none.
  static const QString sDefaultFontFamily;
  static constexpr int kDefaultFontSize = 26;

  explicit PrimitiveText(QObject* parent = nullptr);
  ~PrimitiveText() override;

  QPointF pos() const;
  float width() const;
  QFont font() const;
  QColor color() const;
  QString html() const;
  QColor borderColor() const;
  int borderSize() const;
  QColor fillColor() const;
  bool isRichText() const;

  QString type() const override;
  bool getParameters(QVariantMap& parameters) const override;
  // A partial map is no patch: style keys left out are reset, not kept.
  bool setParameters(const QVariantMap& parameters) override;
  bool toQVariantMap(QVariantMap& map) const override;
  bool fromQVariantMap(const QVariantMap& map) override;

public slots:
  void setPos(const QPointF& pos);
  // May be negative: dragging a handle across the opposite side commits a width below zero as it
  // is.
  void setWidth(float width);
  // Weight or italics set here are lost once the text is rebuilt from its map.
  void setFont(const QFont& font);
  void setColor(const QColor& color);
  // For a plain text this is the bare string: "note" with "s!" typed after it becomes "notes!".
  void setHtml(const QString& html);
  void setBorderColor(const QColor& color);
  void setBorderSize(int size);
  void setFillColor(const QColor& color);
  // Rich text is not edited in place; the controller then has it selected by its frame.
  void setIsRichText(bool isRichText);

signals:
  void posChanged();
  void widthChanged();
  void fontChanged();
  void colorChanged();
  void htmlChanged();
  void borderColorChanged();
  void borderSizeChanged();
  void fillColorChanged();
  void isRichTextChanged();

private:
  // Incomplete here, so the destructor must be defined where this type is complete, or unique_ptr
  // could not delete it.
  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace kv::drawing::model
