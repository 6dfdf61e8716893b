#pragma once

#include <KalKernel/KalKernelExport.h>

#include <QString>
#include <QWidget>

namespace kal {

/// The completion pop-up of search fields, as a search field sees it. The
/// implementation lives in the search widget library; the word-position rules
/// here are shared by fields and pop-ups. GUI thread only.
class KALKERNEL_EXPORT kalSearchCompleter : public QWidget {
  Q_OBJECT

public:
  ~kalSearchCompleter() override;

  /// The text of `editor` changed, or completion was asked for: recompute the
  /// proposals for the word at `cursorPosition` and show or hide the pop-up.
  virtual void onEditing(QWidget* editor, const QString& text, int cursorPosition) = 0;
  /// Moves the keyboard focus into the pop-up's list.
  virtual void giveFocus() = 0;
  virtual bool isFocusOnTheCompleter() = 0;
  /// The editor moved or was resized: place the pop-up again.
  virtual void onMainWidgetMoved(QWidget* editor) = 0;

  /// Where the word at `position` starts: -1 for an empty text or a
  /// position past its end; right after a blank, the blank alone is the
  /// word. A blank at index 0 belongs to the first word.
  static int GetWordStartPosition(const QString& text, int position);
  /// The part of the word before the cursor (at position 0, the first
  /// character).
  static QString GetIncompleteWord(const QString& text, int position);
  /// The whole word the cursor is in.
  static QString GetCompleteWord(const QString& text, int position);

signals:
  /// The keyboard focus left the pop-up while it was shown.
  void lostFocus();

protected:
  kalSearchCompleter(QWidget* parent, Qt::WindowFlags flags);
};

} // namespace kal
