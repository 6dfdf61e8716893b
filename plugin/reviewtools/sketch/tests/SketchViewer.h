#pragma once

// The plug-in started over the software engine, with its 3D view, a task made active with one
// camera that looks where the view looks, and the overlay's 2D editor with
// its dialogs answered by the test. The sketch controller, its scene, the
// action manager with the drawing actions and the editor bar (the overlay's
// QML item) are the plug-in's own.

#include "ViewerWithHub.h"

#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/DeclarativeManager.h>
#include <LumerisPlugin/Editor2DWidget.h>
#include <LumerisPlugin/GuiServices.h>
#include <LumerisPlugin/OverlayWidget.h>
#include <LumerisPlugin/Session.h>

#include <DeclarativeItem/qzDeclarativeItem.h>
#include <Drawing/DrawingController.h>
#include <Drawing/DrawingItem.h>
#include <Drawing/PrimitiveInterface.h>
#include <Drawing/PrimitiveModel.h>
#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMRenderer.h>
#include <TaskCore/CameraModel.h>
#include <TaskCore/Container.h>
#include <TaskCore/DrawingModel.h>
#include <TaskCore/Session.h>
#include <qzSceneGraph/qzEngineInterface.h>

#include <QCoreApplication>
#include <QColor>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QQuickItem>
#include <QStringList>
#include <QUndoStack>

namespace sketchtest {

struct SketchViewer : lumerisplugintest::StartedViewer {
  SketchViewer() : StartedViewer(false, {{"engine", "software"}}) {
    if (!ok) return;
    overlay = plugin->editKevraneWidget()->getDeclarativeManager()->getOverlayWidget();
    editor = overlay ? overlay->getEditor2D() : nullptr;
    drawing = plugin->editGuiServices()->getDrawingController();
    context = plugin->editContext();
    bar = overlay && overlay->getOverlayItem()
              ? overlay->getOverlayItem()->rootObject()->property("editor2D").value<QObject*>()
              : nullptr;
    ok = editor && drawing && context && bar;
    if (!ok) return;
    editor->setDialogs({[this](const QString& folder) {
                          offeredFolders << folder;
                          return chosenFile;
                        },
                        [this](const QColor& initial) {
                          offeredColours << initial;
                          return chosenColour.isValid() ? chosenColour : initial;
                        },
                        [this](const QString& title, const QString& text) { refusals << title << text; }});
    task = addTask();
    ok = task != nullptr;
    if (!ok) return;
    camera = new kv::client::CameraModel();
    camera->fromQzCamera(engine()->getCamera(), QVector3D());
    ok = task->addContent(camera, nullptr, true) && camera->isValid();
    context->setActiveTask(task->getContainerId());
    // The layout settles (the filter strip of the active task takes its
    // place above the view) before anything is measured.
    QCoreApplication::processEvents();
  }

  qz::qzEngineInterface* engine() const { return viewer.getDMRenderer()->getEngine(); }
  const QUndoStack& stack() const { return viewer.getActionManager()->getUndoStack(); }
  /// The drawing of the camera; null when it has none.
  kv::client::DrawingModel* cameraDrawing() const {
    return task->getContent<kv::client::DrawingModel>(camera->getDrawingId());
  }
  kv::drawing::model::PrimitiveModel* sketch() const {
    kv::client::DrawingModel* model = cameraDrawing();
    return model ? model->model() : nullptr;
  }
  /// Opens the camera's sketch for edit and shows it without fading.
  void openForEdit() {
    context->setActiveCameraId(camera->getContentId(), true);
    drawing->setVisible(true, true);
  }
  /// Makes the controller item of the primitive at `index` the only edited one.
  void select(int index) {
    const kv::drawing::model::PrimitiveInterface* primitive = sketch()->get(index);
    QGraphicsScene* scene = plugin->getGraphicsView()->scene();
    scene->clearSelection();
    for (QGraphicsItem* graphics : scene->items()) {
      auto* item = qobject_cast<kv::drawing::controller::DrawingItem*>(
          graphics->data(kv::drawing::controller::DrawingItem::sKey).value<QObject*>());
      if (item && item->primitive() == primitive) graphics->setSelected(true);
    }
  }
  /// What the bar emits when the user acts on it.
  template <typename... Args> void barEmits(const char* signal, Args... args) {
    QMetaObject::invokeMethod(bar, signal, Qt::DirectConnection, args...);
  }

  kv::client::OverlayWidget* overlay = nullptr;
  kv::client::Editor2DWidget* editor = nullptr;
  kv::drawing::controller::DrawingController* drawing = nullptr;
  kv::client::Context* context = nullptr;
  QObject* bar = nullptr;
  kv::asset::Container* task = nullptr;
  kv::client::CameraModel* camera = nullptr;
  QString chosenFile;
  QStringList offeredFolders;
  /// Invalid: the dialog is cancelled.
  QColor chosenColour;
  QList<QColor> offeredColours;
  QStringList refusals;
};

} // namespace sketchtest
