#pragma once

#include <3DAvaviSearch/3DAvaviSearchExport.h>

#include <KalKernel/kalSearchCompleter.h>

#include <QLineEdit>
#include <QPointer>

class QKeyEvent;

namespace kal {


/// A search text field that asks a completion pop-up for proposals on every
/// key release (and on Control+Space), hands it Return, Enter, Up and Down
/// while it is shown, and inserts the chosen word in place of the word at
/// the cursor. The pop-up is not owned; its destruction detaches it. GUI
/// thread only.
class AVAVISEARCH_EXPORT SearchLineEdit : public QLineEdit {
  Q_OBJECT

public:
  explicit SearchLineEdit(QWidget* parent = nullptr);
  ~SearchLineEdit() override;

  /// The pop-up this field talks to (hides QLineEdit's own completer).
  kalSearchCompleter* completer() const { return contentUpdater; }
  /// Null detaches.
  void setContentUpdater(kalSearchCompleter* completer);
  /// Places a shown pop-up again after the field moved.
  void onMainWidgetGeometryChanged();

public slots:
  void insertCompletion(const QString& word);
  void onInsertionCancelled();
  void onFocusChanged();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

private:
  void replaceWordAtCursorPosition(const QString& word);
  // Sends a press and a release copied from `event` (native codes kept) to
  // `target`, past this field's own filter.
  void forwardKey(const QKeyEvent& event, QObject* target);

  // Not owned: the pop-up serves every field and may be destroyed first,
  // which clears this.
  QPointer<kalSearchCompleter> contentUpdater;
  bool forwarding = false;
};

} // namespace kal
