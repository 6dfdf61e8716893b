/*
 * Produces a picture of the 3D view as the user sees it: a screenshot of the rendered scene with
 * the Qt annotations and then a drawing painted over it. The drawing id handed to grabViewImage
 * can come from getActiveCameraDrawingId, which yields one only while the view still matches the
 * active camera. Drawings are looked up in the active task's container, and a missing object along
 * the way gives a null or empty result. The code works on widgets and graphics scenes, so it
 * belongs on the GUI thread.
 */
#include <LumerisPlugin/ScreenshotViewGrab.h>

#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/DeclarativeManager.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/OverlayWidget.h>
#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/kv3DWidget.h>

#include <Drawing/DrawingController.h>
#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMRenderer.h>
#include <qzGlView/qzQtAnnotationRenderer.h>
#include <qzGlView/qzQtUtils.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzImage.h>
#include <TaskCore/CameraModel.h>
#include <TaskCore/Container.h>
#include <TaskCore/DrawingModel.h>

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QPainter>

#include <memory>
#include <vector>

namespace kv::client {

namespace {

// Paints the view's Qt annotations alone: every other item of its scene
// and the overlay are hidden meanwhile.
void PaintAnnotations(QPainter& painter, kv3DWidget& view, qz::qzQtAnnotationRenderer& annotations,
                      OverlayWidget* overlay) {
  if (overlay) overlay->setOverlayVisible(false);
  std::vector<QGraphicsItem*> hidden;
  if (QGraphicsScene* scene = view.scene())
    for (QGraphicsItem* item : scene->items())
      if (!item->parentItem() && item->isVisible()) {
        // Hiding a top-level item hides its children with it, and only items that were visible are
        // recorded, so those already hidden stay hidden afterwards.
        item->hide();
        hidden.push_back(item);
      }
  QGraphicsItem* root = annotations.getRootItem();
  // The loop may just have hidden the root as well. If so it is in `hidden`: shown here, hidden
  // after the rendering, then shown again with the rest. A root that was hidden before ends up
  // hidden.
  if (root) root->show();
  // The empty rectangles stand for the whole image and the whole viewport.
  view.render(&painter, QRectF(), QRect(), Qt::KeepAspectRatio);
  if (root) root->hide();
  for (QGraphicsItem* item : hidden) item->show();
  if (overlay) overlay->setOverlayVisible(true);
}

void PaintDrawing(QPainter& painter, kal::qzDMIApplication* application, DrawingModel& drawing,
                  kv::asset::Container* container, const QSize& viewport) {
  // A temporary scene of the viewport's size keeps the drawing apart from the live view. It is
  // declared before the controller that uses it and so is destroyed after it.
  QGraphicsScene scene(QRectF(QPointF(0.0, 0.0), QSizeF(viewport)));
  kv::drawing::controller::DrawingController controller(&scene, application->getActionManager());
  controller.setModel(drawing.model(), container);
  controller.setLegendModel(nullptr);
  kal::qzDMRenderer* renderer = application->getDMRenderer();
  qz::qzEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
  // Without a renderer or engine the mode is false, as for an engine whose horizontal angle is not
  // the constant one.
  controller.setResizeMode(engine && engine->getConstantFovOrientation() == qz::qzCamera::CONSTANT_HORIZONTAL_FOV);
  controller.updateSize(viewport);
  controller.setVisible(true, true);
  controller.setEditable(false);
  // Selection marks would otherwise be painted into the picture.
  scene.clearSelection();
  // The scene is scaled to the image: an 800x600 viewport on a 1600x1200 image is drawn at twice
  // its size.
  scene.render(&painter, QRectF(), scene.sceneRect(), Qt::KeepAspectRatio);
  // The model belongs to the caller and outlives this function, so the controller lets go of it
  // before it is destroyed.
  controller.setModel(nullptr, nullptr);
}

} // namespace

kv::asset::Container* findActiveTaskContainer(kal::qzDMIApplication* application) {
  KevranePlugin* plugin = application ? KevranePlugin::FromApplication(application) : nullptr;
  Context* context = plugin ? plugin->editContext() : nullptr;
  Session* session = plugin ? plugin->editSession() : nullptr;
  // Null when the plug-in, its context or its session is missing.
  return context && session ? session->getContainer(context->getActiveTaskId()) : nullptr;
}

DrawingModel* findDrawingModel(kal::qzDMIApplication* application, const QByteArray& drawingId) {
  if (drawingId.isEmpty()) return nullptr;
  kv::asset::Container* container = findActiveTaskContainer(application);
  return container ? container->getContent<DrawingModel>(drawingId) : nullptr;
}

QByteArray getActiveCameraDrawingId(kal::qzDMIApplication* application, bool& viewMatchesCamera) {
  // True also when there is nothing to compare. An empty id with true thus means no camera or no
  // drawing, while an empty id with false means the view has moved away from the camera.
  viewMatchesCamera = true;
  KevranePlugin* plugin = application ? KevranePlugin::FromApplication(application) : nullptr;
  Context* context = plugin ? plugin->editContext() : nullptr;
  kv::asset::Container* container = findActiveTaskContainer(application);
  if (!context || !container) return QByteArray();
  const CameraModel* content = container->getContent<CameraModel>(context->getActiveCameraId());
  kal::qzDMRenderer* renderer = application->getDMRenderer();
  qz::qzEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
  const qz::qzCamera* current = engine ? engine->getCamera() : nullptr;
  if (!content || !current) return QByteArray();
  qz::qzCamera camera;
  content->convertToQz(camera);
  viewMatchesCamera = current->isCameraFrameSimilar(camera, 0.1f, 0.999f);
  // A drawing is laid out for its camera's frame and would not line up with a view that has moved.
  return viewMatchesCamera ? content->getDrawingId() : QByteArray();
}

QImage grabViewImage(kal::qzDMIApplication* application, const QByteArray& drawingId) {
  KevranePlugin* plugin = application ? KevranePlugin::FromApplication(application) : nullptr;
  KevraneWidget* widget = plugin ? plugin->editKevraneWidget() : nullptr;
  kv3DWidget* view = widget ? widget->get3DWidget() : nullptr;
  if (!view) return QImage();
  qz::qzImage* shot = nullptr;
  // The call can report success and still leave no image, so both are checked.
  if (!view->screenShot(shot) || !shot) return QImage();
  QImage image = qz::qzQtUtils::qzImageToQImage(qz::qzPointer<qz::qzImage>(shot));
  if (image.isNull()) return image;
  DrawingModel* drawing = findDrawingModel(application, drawingId);
  KevraneDisplay* display = plugin->editKevraneDisplay();
  auto* annotations =
      display ? dynamic_cast<qz::qzQtAnnotationRenderer*>(display->getAnnotationRenderer()) : nullptr;
  if (!drawing && !annotations) return image;
  QPainter painter(&image);
  if (annotations) {
    DeclarativeManager* declarative = widget->getDeclarativeManager();
    PaintAnnotations(painter, *view, *annotations, declarative ? declarative->getOverlayWidget() : nullptr);
  }
  // Painted last, the drawing lies above the annotations. A drawing was found only if the
  // application exists, so PaintDrawing can use it unchecked.
  if (drawing) PaintDrawing(painter, application, *drawing, findActiveTaskContainer(application), view->viewport()->size());
  // The painter must be done with the image before the image is handed out by the return.
  painter.end();
  return image;
}

} // namespace kv::client
