/*
 * Gives a button the look of a visual state, through its class property and style sheet.
 */
#include "VisualStateRow.h"

#include <QApplication>
#include <QIcon>
#include <QPushButton>
#include <QStringList>
#include <QStyle>

namespace kv::client::impl {

void StyleVisualStateButton(QPushButton& button, int state, const QColor& color, int side,
                            const QString& sizeClass) {
  QStringList classes{QStringLiteral("colorButton"), sizeClass};
  QString style;
  // State 3 with an invalid colour misses this branch and gets the same class as state 1.
  if (state == 3 && color.isValid())
    style = QStringLiteral("background-color:%1;").arg(color.name());
  else if (state == 1 || state == 3)
    classes << QStringLiteral("removeColorButton");
  else if (state == 2)
    classes << QStringLiteral("ghostColorButton");
  else
    classes.clear();
  button.setFixedSize(side, side);
  button.setIcon(QIcon());
  button.setProperty("class", classes);
  button.setStyleSheet(style);
  // Qt does not match style sheet selectors again when a dynamic property changes, hence the
  // explicit repolish.
  QApplication::style()->unpolish(&button);
  QApplication::style()->polish(&button);
}

} // namespace kv::client::impl
