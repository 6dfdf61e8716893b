/*
 * Claims a few keys for the list during Qt's ShortcutOverride query, before any shortcut can take
 * them.
 */
#include <3DAvaviSearch/kalCompleterListWidget.h>

#include <QEvent>
#include <QKeyEvent>

namespace kal {

kalCompleterListWidget::kalCompleterListWidget(QWidget* parent) : QListWidget(parent) {}

kalCompleterListWidget::~kalCompleterListWidget() = default;

bool kalCompleterListWidget::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // The modifiers must match exactly, so Control+Shift+A stays available as a shortcut, while
    // arrows are claimed with any modifiers.
    const bool selectAll = key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier;
    const bool arrow = key->key() == Qt::Key_Left || key->key() == Qt::Key_Up ||
                       key->key() == Qt::Key_Right || key->key() == Qt::Key_Down;
    if (selectAll || arrow) {
      event->accept();
      return true;
    }
  }
  return QListWidget::event(event);
}

} // namespace kal
