/*
 * Holds what the drawing items share: their primitive and controller, the editable and active
 * states, and the way back to the model. A state setter ignores an unchanged value; otherwise it
 * stores the value, runs the subclass hook and then emits, so listeners find the graphics already
 * updated.
 */
#include <Drawing/DrawingItem.h>

#include <Drawing/DrawingController.h>
#include <Drawing/PrimitiveInterface.h>

#include <QGraphicsItem>
#include <QVariant>

namespace kv::drawing::controller {

const int DrawingItem::sKey = 10000;

DrawingItem::DrawingItem(model::PrimitiveInterface* primitive, DrawingController* controller)
    : QObject(controller), mController(controller), mPrimitive(primitive) {}

DrawingItem::~DrawingItem() = default;

model::PrimitiveInterface* DrawingItem::primitive() const { return mPrimitive.data(); }

DrawingController* DrawingItem::controller() const { return mController; }

bool DrawingItem::isEditable() const { return mEditable; }

bool DrawingItem::isActive() const { return mActive; }

void DrawingItem::setEditable(bool editable) {
  if (editable == mEditable) return;
  mEditable = editable;
  handleEditableChange(editable);
  emit editableChanged();
}

void DrawingItem::setActive(bool active) {
  if (active == mActive) return;
  mActive = active;
  handleActiveChange(active);
  emit activeChanged();
}

void DrawingItem::handleEditableChange(bool) {}

void DrawingItem::handleActiveChange(bool) {}

void DrawingItem::setIsMultiSelection(bool) {}

void DrawingItem::tag(QGraphicsItem* item) {
  // Stored as QObject*, so a reader must ask the variant for exactly that type and cast down
  // afterwards.
  item->setData(sKey, QVariant::fromValue(static_cast<QObject*>(this)));
}

bool DrawingItem::commit(const char* key, const QVariant& value) {
  // False also covers a missing controller or primitive.
  if (!mController || !mPrimitive) return false;
  return mController->updateModel(mPrimitive.data(), QByteArray(key), value);
}

} // namespace kv::drawing::controller
