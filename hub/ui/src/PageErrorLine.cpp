#include "PageErrorLine.h"

#include <QVariant>

namespace kv {

QLabel* NewPageErrorLine(QWidget* parent) {
  auto* line = new QLabel(parent);
  line->setObjectName(QStringLiteral("errorLabel"));
  line->setStyleSheet(QStringLiteral("font-size:11pt;"));
  line->setProperty("class", QStringLiteral("textError"));
  line->setWordWrap(true);
  line->hide();
  return line;
}

void SetPageError(QLabel* line, const QString& message) {
  line->setText(message);
  line->setVisible(!message.isEmpty());
}

} // namespace kv
