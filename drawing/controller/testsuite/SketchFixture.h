/*
 * Gives sketch tests a complete editing environment and helpers to drive it in sketch coordinates.
 * Input goes from a sketch point through at() to a viewport pixel and on as a mouse event, so the
 * view, scene and controller react as in use. Results are read back from the model through
 * stored(), from the scene through itemAt() and from the undo stack through stack(). Tests prepare
 * primitives with add(), which changes the model directly, so the steps they count on the stack
 * come from the operation under test.
 */
#pragma once
// A sketch being edited as the plug-in sets it up: a real action manager
// with the eight drawing actions, a controller on a scene shown in a view
// of 800 by 600 pixels, a model and an in-memory picture store. Mouse
// events go to the view's viewport as a user's would.
#include <Drawing/BringToFrontAction.h>
#include <Drawing/CopyAction.h>
#include <Drawing/CreateAction.h>
#include <Drawing/DeleteAction.h>
#include <Drawing/DrawingController.h>
#include <Drawing/DrawingItem.h>
#include <Drawing/ExternalResourcesInterface.h>
#include <Drawing/PasteAction.h>
#include <Drawing/PrimitiveInterface.h>
#include <Drawing/PrimitiveModel.h>
#include <Drawing/SendToBackAction.h>
#include <Drawing/UpdateAction.h>
#include <Drawing/UpdateParametersAction.h>

#include <KalKernel/kalActionManager.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMap>
#include <QMouseEvent>
#include <QUndoStack>

#include <memory>
#include <vector>

namespace kv::drawing::controller::testing {

// Keeps pictures in a map open to the tests, which compare the number of add calls with the number
// of entries kept.
class MemoryResources final : public ExternalResourcesInterface {
public:
  bool addResource(const QByteArray& id, const QByteArray& bytes) override {
    // Counted before the duplicate check, so a refused call counts too. The bytes first stored
    // under an id stay.
    ++added;
    if (store.contains(id)) return false;
    store.insert(id, bytes);
    return true;
  }
  bool getResource(const QByteArray& id, QByteArray& bytes) const override {
    // For an unknown id the caller's bytes are left as they were.
    if (!store.contains(id)) return false;
    bytes = store.value(id);
    return true;
  }
  QMap<QByteArray, QByteArray> store;
  int added = 0;
};

class SketchFixture : public ::testing::Test {
protected:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 600;

  SketchFixture() {
    actions.push_back(std::make_unique<CreateAction>(&manager));
    actions.push_back(std::make_unique<UpdateAction>(&manager));
    actions.push_back(std::make_unique<UpdateParametersAction>(&manager));
    actions.push_back(std::make_unique<BringToFrontAction>(&manager));
    actions.push_back(std::make_unique<SendToBackAction>(&manager));
    actions.push_back(std::make_unique<DeleteAction>(&manager));
    actions.push_back(std::make_unique<PasteAction>(&manager));
    actions.push_back(std::make_unique<CopyAction>(&manager));
    // The manager gets plain pointers; the actions vector keeps ownership.
    for (const auto& action : actions) manager.addAction(action.get());
    // The scene is exactly as large as the view, which has neither frame nor scroll bars, so one
    // scene unit is one pixel and at() needs no further offset.
    scene.setSceneRect(0, 0, kWidth, kHeight);
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(kWidth, kHeight);
    view.show();
    controller.updateSize(QSize(kWidth, kHeight));
    controller.setModel(&sketch, &resources);
    controller.setEditable(true);
  }

  const QUndoStack& stack() const { return manager.getUndoStack(); }

  /// The viewport pixel of a sketch point.
  QPoint at(QPointF sketchPoint) const {
    // The view's width shows 1920 sketch units, with the sketch's origin in its centre. The point
    // (96, 48) lies 40 and 20 pixels from it, at pixel (440, 320). Pixels are whole numbers, so
    // tests that compare exact results use distances that are multiples of 2.4.
    const qreal scale = kWidth / 1920.0;
    return view.mapFromScene(QPointF(kWidth / 2.0, kHeight / 2.0) + sketchPoint * scale);
  }
  // `button` is the one that changed and `held` the state after the event: a move has no changed
  // button, a release no longer holds it. The event is handled before this returns.
  void mouse(QEvent::Type type, QPoint pixel, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, pixel, view.viewport()->mapToGlobal(pixel), button, held, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &event);
  }
  /// Press, move in a few steps, release: a left-button drag.
  void drag(QPointF from, QPointF to) {
    mouse(QEvent::MouseButtonPress, at(from), Qt::LeftButton, Qt::LeftButton);
    // The moves go to a quarter, half, three quarters and the whole of the way, so the release
    // adds no distance of its own.
    for (int step = 1; step <= 4; ++step)
      mouse(QEvent::MouseMove, at(from + (to - from) * step / 4.0), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, at(to), Qt::LeftButton, Qt::NoButton);
  }

  /// The controller item showing the primitive at `index`.
  DrawingItem* itemAt(int index) const {
    // The result is null if the index has no primitive or the scene shows no item for it. Graphics
    // without a controller item fail the cast and are passed over.
    const model::PrimitiveInterface* primitive = sketch.get(index);
    for (QGraphicsItem* graphics : scene.items()) {
      auto* item = qobject_cast<DrawingItem*>(graphics->data(DrawingItem::sKey).value<QObject*>());
      if (item && primitive && item->primitive() == primitive) return item;
    }
    return nullptr;
  }
  // The index must be valid. A key the primitive does not write gives an invalid variant.
  QVariant stored(int index, const char* key) const {
    QVariantMap map;
    sketch.get(index)->toQVariantMap(map);
    return map.value(QString::fromLatin1(key));
  }
  int add(const QVariantMap& definition) { return sketch.addPrimitive(definition); }

  // Members are destroyed in reverse order: the view and controller go before the scene, model,
  // pictures and actions they use, and the manager goes last. Keep this order when adding members.
  kal::kalActionManager manager{nullptr};
  std::vector<std::unique_ptr<kal::kalAction>> actions;
  MemoryResources resources;
  model::PrimitiveModel sketch;
  QGraphicsScene scene;
  DrawingController controller{&scene, &manager};
  QGraphicsView view{&scene};
};

// The list holds x, y, width and height, not two corners: (-100, -50, 200, 100) is centred on the
// origin.
inline QVariantMap rectangleAt(double x, double y, double w = 100, double h = 50) {
  return {{"type", "Rectangle"}, {"rect", QVariantList{x, y, w, h}}};
}

} // namespace kv::drawing::controller::testing
