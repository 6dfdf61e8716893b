#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QGraphicsObject>

class QGraphicsEllipseItem;
class QGraphicsScene;

namespace kv::client {

/// One marker over the 3D view pointing at a located class instance of a
/// search result: a 16-pixel red disc with a white outline, centred on the
/// call-out's position in the plug-in's graphics scene. The search result
/// controller owns the call-outs, places and reuses them; a call-out only
/// reports the user's clicks with the index of its target. It adds itself
/// to the scene, which takes it as one of its items: a scene deleted first
/// deletes its call-outs (the owner watches for that). GUI thread only.
class LUMERISPLUGIN_EXPORT SearchResultCallout : public QGraphicsObject {
  Q_OBJECT

public:
  enum CallOutAction {
    /// Left button pressed.
    Select = 0,
    /// Middle button pressed, or right button with exactly Alt held.
    Reorient = 1,
    /// Left button double click.
    Center = 2
  };
  Q_ENUM(CallOutAction)

  /// Added to `scene` (not owned), hidden, pointing at nothing (-1).
  explicit SearchResultCallout(QGraphicsScene* scene);
  ~SearchResultCallout() override;

  QRectF boundingRect() const override { return {}; }
  void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

  /// Points at nothing (-1) and hides.
  void hideCallout();
  /// Points at target `index` from (x, y) in scene coordinates, stacked at
  /// `zValue`, and shows. An `outOfArea` call-out (its target off the free
  /// area, the call-out moved to its edge) is pale red (200, 120, 120), the
  /// others red (200, 32, 32).
  void setTarget(int index, float x, float y, bool outOfArea, float zValue);
  int getIndex() const { return mIndex; }
  /// The disc, for checks.
  const QGraphicsEllipseItem* getDisc() const { return mDisc; }

signals:
  void userAction(kv::client::SearchResultCallout::CallOutAction action, int index);

protected:
  /// Clicks on the disc: the gestures of CallOutAction are accepted and
  /// reported; every other event goes on to the scene.
  bool sceneEventFilter(QGraphicsItem* watched, QEvent* event) override;

private:
  QGraphicsEllipseItem* mDisc;
  QGraphicsScene* mScene;
  int mIndex = -1;
};

} // namespace kv::client
