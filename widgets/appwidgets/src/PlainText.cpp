/*
 * Keeps text literal in Qt widgets, by fixing a label's format or escaping only what Qt would take
 * for markup.
 */
#include <AppWidgetKit/PlainText.h>

#include <QLabel>
#include <QTextDocument>

namespace kv::client::plaintext {

void setLabelText(QLabel& label, const QString& text) {
  label.setTextFormat(Qt::PlainText);
  label.setText(text);
}

QString forAutoFormat(const QString& text) {
  return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}

} // namespace kv::client::plaintext
