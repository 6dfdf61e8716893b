#pragma once

#include <LumerisWidgets/LumerisWidgetsExport.h>

#include <QObject>
#include <QPointer>
#include <QString>

class QDropEvent;
class QEvent;
class QScrollArea;
class QScrollBar;
class QTimer;
class QWidget;

namespace kv::client {

/// Drag feedback of one row of a reorderable list. While a drag carrying
/// the MIME type passes over the row it announces where the drop line goes
/// (`showDropFrame`: the row's leading edge, or its trailing edge plus the
/// row layout's spacing when the pointer is over the second half, minus the
/// list's scroll offset), and scrolls the list while the pointer is within
/// 32 pixels of the scroll area's edges; a drop says which half it fell on.
/// It never accepts the drop itself: the row's owner decides what it means.
/// The event goes on to the row, unless a slot of `drop` deleted the row.
///
/// Vertical orientation works on y, heights and the vertical scroll bar;
/// any other value is horizontal. The row and the scroll area are not owned
/// (either may go first); the auto-scroll timer is. GUI thread only.
class LUMERISWIDGETS_EXPORT GenericMoveEmitter : public QObject {
  Q_OBJECT
public:
  /// Watches the row's events and makes it accept drops.
  GenericMoveEmitter(const QString& mimeType, QWidget* row, Qt::Orientation orientation,
                     QObject* parent = nullptr);
  ~GenericMoveEmitter() override;

  /// The list that auto-scrolls; the first call also creates the timer
  /// (32 ms).
  void setScrollArea(QScrollArea* scrollArea);

signals:
  /// The drop line's position in the list, or -1 to hide it.
  void showDropFrame(int position);
  /// 1 when the drop fell on the row's second half, else 0.
  void drop(QDropEvent* event, int secondHalf);

protected:
  /// The scroll step for the pointer's position now: -6 per started 32
  /// pixels from the leading edge (0 at exactly 32 inside), +6 likewise at
  /// the trailing edge, 0 elsewhere or without scroll area.
  int testCursorPositionOnScroll();
  bool eventFilter(QObject* watched, QEvent* event) override;

protected slots:
  void onAutoScrollTimeout();

private:
  int scrollValue() const;
  /// The scroll area's bar along the rows, or null without an area.
  QScrollBar* scrollBar() const;
  void stopAutoScroll();

  QString mMimeType;
  QPointer<QWidget> mRow;
  QPointer<QScrollArea> mScrollArea;
  QTimer* mAutoScrollTimer = nullptr;
  Qt::Orientation mOrientation;
};

} // namespace kv::client
