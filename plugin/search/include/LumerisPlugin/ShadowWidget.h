#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QObject>
#include <QPointer>

class QWidget;

namespace qz {
class qzDropShadowWidget;
}

namespace kv::client {

/// Gives a pop-up a drop shadow: owns a `qz::qzDropShadowWidget` made a
/// child of the target's parent widget, and keeps it under the target by
/// watching the target's move, resize, show and hide events (which the
/// target still receives). A top-level pop-up's shadow sits at the same
/// screen place, in the parent's coordinates.
///
/// The target is not owned; the shadow widget is, and goes with this
/// object (or with the parent widget, whichever goes first). GUI thread.
class LUMERISPLUGIN_EXPORT ShadowWidget : public QObject {
  Q_OBJECT

public:
  ShadowWidget(QWidget* target, QObject* parent = nullptr);
  ~ShadowWidget() override;

  /// Null once the shadow's parent has deleted it.
  qz::qzDropShadowWidget* getDropShadow() const;

  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  /// The target's position in the shadow parent's coordinates.
  QPoint shadowPosition() const;

  QPointer<qz::qzDropShadowWidget> mDropShadow;
  QPointer<QWidget> mTarget;
};

} // namespace kv::client
