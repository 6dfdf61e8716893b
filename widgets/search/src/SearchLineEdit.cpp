/*
 * Steers the keyboard between the text field and its pop-up. The field filters its own events, and
 * the pop-up installs the same filter on itself when it binds to the field, so eventFilter sees
 * keys from both sides and decides who gets them. Ordinary keys end in keyReleaseEvent, which
 * passes text and cursor to onEditing; the chosen word comes back through insertCompletion.
 * Without a pop-up the filter lets everything through.
 */
#include <3DAvaviSearch/SearchLineEdit.h>

#include <KalKernel/kalSearchCompleter.h>

#include <QApplication>
#include <QKeyEvent>

namespace kal {

namespace {
bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// The keys the pop-up handles itself.
bool belongsToPopup(int key) {
  return key == Qt::Key_Escape || isEnter(key) || key == Qt::Key_Up || key == Qt::Key_Down;
}
} // namespace

SearchLineEdit::SearchLineEdit(QWidget* parent) : QLineEdit(parent) { installEventFilter(this); }

SearchLineEdit::~SearchLineEdit() = default;

// Stores the pointer only. The pop-up connects its signals and installs the filter itself, at the
// next onEditing for this field.
void SearchLineEdit::setContentUpdater(kalSearchCompleter* completer) { contentUpdater = completer; }

void SearchLineEdit::insertCompletion(const QString& word) {
  replaceWordAtCursorPosition(word);
  setFocus(Qt::ActiveWindowFocusReason);
}

void SearchLineEdit::onInsertionCancelled() { setFocus(Qt::ActiveWindowFocusReason); }

void SearchLineEdit::onFocusChanged() {
  if (contentUpdater != nullptr && !contentUpdater->isFocusOnTheCompleter()) contentUpdater->hide();
}

void SearchLineEdit::onMainWidgetGeometryChanged() {
  if (contentUpdater != nullptr && contentUpdater->isVisible()) contentUpdater->onMainWidgetMoved(this);
}

void SearchLineEdit::replaceWordAtCursorPosition(const QString& word) {
  const QString current = text();
  const int cursor = cursorPosition();
  const int start = kalSearchCompleter::GetWordStartPosition(current, cursor);
  if (start < 0) {
    setText(word);
    setCursorPosition(word.size());
    return;
  }
  const QString complete = kalSearchCompleter::GetCompleteWord(current, cursor);
  // In "a and :le" with the cursor at 9, the word starts at 6 and is 3 long, so the 9 characters
  // of ":Length" with its quotes land at 6. setText leaves the cursor at the end of the line, so
  // it is set again, here to 15.
  setText(current.left(start) + word + current.mid(start + complete.size()));
  setCursorPosition(start + word.size());
}

void SearchLineEdit::forwardKey(const QKeyEvent& event, QObject* target) {
  forwarding = true;
  // The pop-up accepts or cancels on a key release, so a single intercepted press must arrive
  // there as a full pair.
  for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
    QKeyEvent copy(type, event.key(), event.modifiers(), event.nativeScanCode(), event.nativeVirtualKey(),
                   event.nativeModifiers(), event.text(), event.isAutoRepeat(), event.count());
    QCoreApplication::sendEvent(target, &copy);
  }
  forwarding = false;
}

bool SearchLineEdit::eventFilter(QObject* watched, QEvent* event) {
  if (forwarding || contentUpdater == nullptr) return false;
  switch (event->type()) {
  case QEvent::KeyPress:
  case QEvent::KeyRelease: {
    const auto& key = *static_cast<QKeyEvent*>(event);
    if (watched == this) {
      if (key.key() == Qt::Key_Space && (key.modifiers() & Qt::ControlModifier)) {
        contentUpdater->onEditing(this, text(), cursorPosition());
        return true;
      }
      if (key.key() == Qt::Key_Escape) {
        contentUpdater->hide();
        return true;
      }
      if (isEnter(key.key()) || key.key() == Qt::Key_Up || key.key() == Qt::Key_Down) {
        // Read before forwarding, because a forwarded Return closes the pop-up and the key must
        // still count as consumed. With the pop-up hidden, Return goes on to QLineEdit.
        const bool shown = contentUpdater->isVisible();
        if (shown) {
          contentUpdater->giveFocus();
          forwardKey(key, contentUpdater);
        }
        // Up and Down do nothing in the field while the pop-up is hidden.
        return shown || !isEnter(key.key());
      }
    } else if (watched == contentUpdater && !belongsToPopup(key.key())) {
      // Typing while the list has the focus goes on in the field.
      setFocus(Qt::OtherFocusReason);
      activateWindow();
      forwardKey(key, this);
      return true;
    }
    break;
  }
  case QEvent::FocusOut:
    if (watched == this) onFocusChanged();
    break;
  case QEvent::Move:
    // The application-wide filter also sees objects that are not widgets, hence the type check
    // before the cast.
    if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isAncestorOf(this))
      contentUpdater->hide();
    break;
  case QEvent::Resize:
    if (watched == this) contentUpdater->hide();
    break;
  case QEvent::Show:
    // While the pop-up is shown, moves of any window above the field close it.
    if (watched == contentUpdater) qApp->installEventFilter(this);
    break;
  case QEvent::Hide:
    if (watched == contentUpdater) qApp->removeEventFilter(this);
    break;
  default: break;
  }
  return QLineEdit::eventFilter(watched, event);
}

void SearchLineEdit::keyReleaseEvent(QKeyEvent* event) {
  QLineEdit::keyReleaseEvent(event);
  // The real release of Return arrives after its press has already closed the pop-up; asking for
  // proposals then could open it again over the inserted word.
  if (contentUpdater != nullptr && event->key() != Qt::Key_Escape && !isEnter(event->key()))
    contentUpdater->onEditing(this, text(), cursorPosition());
}

} // namespace kal
