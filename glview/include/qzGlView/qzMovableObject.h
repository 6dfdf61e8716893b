#pragma once

#include <qzGlView/qzGlViewExport.h>

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QVector>

class QSettings;
class QWidget;

namespace qz {

/// What a frameless window lacks without its title bar: a left-button drag
/// on the anchor moves the target window, a double-click on the anchor
/// maximises it to the available area of its screen or restores it, and
/// its normal geometry goes to and comes from the settings keys
/// "viewer/maximized", "viewer/posx", "viewer/posy", "viewer/width",
/// "viewer/height". A saved rectangle that is no longer fully on the
/// screens is replaced by a centred 70 % rectangle of a screen.
/// It watches the anchor through an event filter and never consumes an
/// event; it owns neither the anchor nor the target. Without a target every
/// geometry operation does nothing. GUI thread only.
class QZGLVIEW_EXPORT qzMovableObject : public QObject {
  Q_OBJECT
public:
  /// One monitor: its whole area and the part without task bars.
  struct Screen {
    QRect geometry;
    QRect available;
  };

  explicit qzMovableObject(QObject* parent = nullptr);
  ~qzMovableObject() override;

  /// Watches anchor (null: nothing) and moves target.
  void setAnchorObject(QObject* anchor, QWidget* target);
  virtual void setMovable(bool movable);
  bool isMovable() const { return mMovable; }
  void setExpandOnDlbClick(bool expand) { mExpandOnDlbClick = expand; }
  void setAllowResize(bool allow) { mAllowResize = allow; }
  bool isAllowResize() const { return mAllowResize; }
  bool isMaximized() const { return mMaximized; }

  /// The geometry to come back to while maximised, else the target's.
  QRect getUnMaximizedRect() const;

  void saveState(QSettings& settings);
  void restoreState(const QSettings& settings);
  void restoreState(const QRect& rect, bool maximized);

  /// The rectangle a window falls back to on a screen of that geometry:
  /// 70 % of its size, centred.
  static QRect FallbackRect(const QRect& screen);

public slots:
  void toggleMaximize();
  void showNormal();
  void showMaximized();

signals:
  void maximizeStateChanged(bool maximized);

protected slots:
  bool eventFilter(QObject* watched, QEvent* event) override;

protected:
  bool isRectRenderableOnScreen(const QRect& rect) const;
  /// The monitors, the primary one first: the seam through which tests
  /// lay out several screens on one X screen. Never empty.
  virtual QVector<Screen> getScreens() const;

private:
  const Screen* screenAt(const QVector<Screen>& screens, const QPoint& point) const;
  /// Maximises with rect as the geometry to come back to.
  void maximizeFrom(const QRect& rect);

  // Neither is owned: either may die first, and is then forgotten.
  QPointer<QObject> mAnchorObject;
  QPointer<QWidget> mTargetWidget;
  QPoint mPressPosition;
  QRect mUnMaximizedRect;
  bool mExpandOnDlbClick = true;
  bool mMaximized = false;
  bool mMovable = true;
  bool mPressed = false;
  bool mAllowResize = true;
};

} // namespace qz
