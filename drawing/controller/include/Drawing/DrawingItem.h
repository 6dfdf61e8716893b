#pragma once

#include <Drawing/DrawingExport.h>

#include <QObject>
#include <QPointer>

class QGraphicsItem;

namespace kv::drawing::model {
class PrimitiveInterface;
}

namespace kv::drawing::controller {

class DrawingController;

/// Binds one primitive of a displayed sketch to the graphics items that show
/// it: keeps the view in step with the primitive and commits finished mouse
/// gestures through `DrawingController::updateModel`. The controller creates
/// and deletes it (it is the QObject parent); the item owns its view items
/// and handles, even once they are parented in the scene, and leaves alone
/// those the scene has already deleted. The primitive is not owned. GUI
/// thread only.
class DRAWING_EXPORT DrawingItem : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool editable READ isEditable WRITE setEditable NOTIFY editableChanged)
  Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)

public:
  /// The graphics-item data key under which every mouse target of an item
  /// holds a QObject pointer to the item.
  static const int sKey;

  ~DrawingItem() override;

  /// Null once the primitive is gone.
  model::PrimitiveInterface* primitive() const;
  DrawingController* controller() const;
  bool isEditable() const;
  bool isActive() const;
  void setEditable(bool editable);
  void setActive(bool active);

  virtual QGraphicsItem* graphicsItem() const = 0;
  /// Puts every view item and handle under `parent`.
  virtual void setParentItem(QGraphicsItem* parent) = 0;
  virtual void handleEditableChange(bool editable);
  virtual void handleActiveChange(bool active);
  virtual void setIsMultiSelection(bool multiSelection);
  /// Another edited item is being dragged: follow it.
  virtual void onGraphicsMoved() = 0;
  /// The drag has ended: commit the new place.
  virtual void onGraphicsMoveEnd() = 0;

signals:
  void editableChanged();
  void activeChanged();
  void graphicsMoveStart();
  void graphicsMoved();
  void graphicsMoveEnd();

protected:
  DrawingItem(model::PrimitiveInterface* primitive, DrawingController* controller);

  /// Marks `item` as a mouse target of this controller item.
  void tag(QGraphicsItem* item);
  /// Commits one property of the primitive; false without one.
  bool commit(const char* key, const QVariant& value);

private:
  DrawingController* mController;
  QPointer<model::PrimitiveInterface> mPrimitive;
  bool mEditable = false;
  bool mActive = false;
};

} // namespace kv::drawing::controller
