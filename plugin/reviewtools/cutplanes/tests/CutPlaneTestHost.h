#pragma once

// The plug-in objects the cut planes work with, without the viewer and
// without OpenGL: a session with its consultation task, a context, the
// display's cut-plane numbering, an engine that does not draw (the scene
// engine's test fake: nothing real draws here without a GL context), a
// graphics view of 800 x 600 on the offscreen platform, and an action
// manager with the "UpdateAction". The camera looks down -z from z = 100.

#include "EngineTestSupport.h"

#include <LumerisPlugin/ConsultationTask.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/CutPlaneEnvironment.h>
#include <LumerisPlugin/Session.h>

#include <KalKernel/kalActionManager.h>
#include <TaskCore/Container.h>
#include <TaskCore/CutPlaneModel.h>
#include <TaskCore/CutPlanes.h>
#include <TaskCore/Session.h>
#include <TaskCore/UpdateAction.h>
#include <qzGlView/qzCameraFrame.h>
#include <qzGlView/qzQtAnnotationRenderer.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzCutPlaneManager.h>
#include <qzSceneGraph/qzScene.h>

#include <QFrame>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QUndoStack>

#include <memory>

namespace cutplanetest {

struct CutPlaneTestHost {
  CutPlaneTestHost() {
    qRegisterMetaType<kv::asset::tContainerId>("kv::asset::tContainerId");
    qRegisterMetaType<kv::asset::tContentId>("kv::asset::tContentId");
    session->initialize(nullptr);
    // As after a session loading: the consultation task is the active one.
    context.setActiveTask(session->getConsultationTask()->getContainerId());
    actions.addAction(update.get());

    scene = new qz::qzScene();
    camera = new qz::qzCamera();
    camera->SetFrame(Wm4::Vector3<float>(0, 0, 100), Wm4::Vector3<float>(0, 0, -1), Wm4::Vector3<float>(0, 1, 0),
                     Wm4::Vector3<float>(1, 0, 0));
    camera->SetFrustum(60.0f, 800.0f / 600.0f, 1.0f, 1000.0f);
    camera->updateMatrices();
    cameraNode = new qz::qzCameraNode(camera.get());
    engine.setScene(scene.get());
    engine.setCameraNode(cameraNode.get());
    engine.setViewport(Wm4::Vector2<int>(0, 0), Wm4::Vector2<int>(800, 600));

    view.setScene(&graphics);
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(800, 600);
    graphics.setSceneRect(0, 0, 800, 600);
  }

  kv::client::CutPlaneEnvironment environment() {
    kv::client::CutPlaneEnvironment e;
    e.context = [this]() -> kv::client::ContextInterface* { return &context; };
    e.session = [this] { return session.get(); };
    e.cutPlanes = [this] { return &planes; };
    e.engine = [this]() -> qz::qzEngineInterface* { return &engine; };
    e.view = [this] { return &view; };
    e.backgroundEventHandler = [this]() -> QObject* { return background; };
    e.actions = [this] { return &actions; };
    e.projectToScreen = [this](const Wm4::Vector3<float>& world, QPointF& pixel) {
      Wm4::Vector3<float> out;
      const auto result = qz::qzQtAnnotationRenderer::ProjectPointToScreen(
          world, camera->getView() * camera->getProjection(), 800, 600, qz::qzQtAnnotationRenderer::CLAMP_NONE, out);
      pixel = QPointF(out[0], out[1]);
      return result == qz::qzQtAnnotationRenderer::PROJECTION_DONE;
    };
    e.projectFromScreen = [this](const QPointF& pixel, const Wm4::Vector4<float>& plane, Wm4::Vector3<float>& world) {
      Wm4::Vector3<float> origin, direction;
      camera->getPickRay(int(pixel.x()), int(pixel.y()), 800, 600, origin, direction);
      const Wm4::Vector3<float> n(plane[0], plane[1], plane[2]);
      const float t = -(n.Dot(origin) + plane[3]) / n.Dot(direction);
      world = origin + direction * t;
    };
    e.fullBox = [this](Wm4::Box3<float>& box) {
      box = fullBox;
      return hasFullBox;
    };
    e.visibleBox = [this](Wm4::Box3<float>& box) {
      box = visibleBox;
      return true;
    };
    e.cameraFrame = [this](qzCameraFrame& out) {
      out = qzCameraFrame(*camera);
      return true;
    };
    return e;
  }

  kv::asset::Container* consultation() const {
    return session->editInternalSession()->getContainer(session->getConsultationTask()->getContainerId());
  }
  kv::client::CutPlaneModel* consultationPlane() const { return session->getConsultationTask()->getCutPlane(); }

  /// A task of the user session with a cut-plane list of `count` planes,
  /// made the active task with that list active.
  kv::client::CutPlanes* addActiveTask(int count) {
    task = new kv::asset::Container();
    session->editAssetSession()->addContainer(task, -1);
    auto* list = new kv::client::CutPlanes();
    task->addContent(list, nullptr, true);
    for (int i = 0; i < count; ++i) addPlane(list);
    context.setActiveTask(task->getContainerId());
    context.setActiveCutPlanesId(list->getContentId());
    return list;
  }
  kv::client::CutPlaneModel* addPlane(kv::client::CutPlanes* list) {
    auto* plane = new kv::client::CutPlaneModel();
    task->addContent(plane, nullptr, true);
    list->push_back(plane->getContentId());
    return plane;
  }

  int undoCount() const { return actions.getUndoStack().count(); }

  std::unique_ptr<kv::client::Session> session = std::make_unique<kv::client::Session>();
  kv::client::Context context{nullptr, session.get(), nullptr};
  kal::kalActionManager actions{nullptr};
  /// Registered, not owned, by the manager.
  std::unique_ptr<kv::client::UpdateAction> update = std::make_unique<kv::client::UpdateAction>(&actions);
  qz::qzCutPlaneManager planes;
  FakeEngine engine;
  qz::qzPointer<qz::qzScene> scene;
  qz::qzPointer<qz::qzCamera> camera;
  qz::qzPointer<qz::qzCameraNode> cameraNode;
  QGraphicsScene graphics;
  QGraphicsView view;
  QObject* background = nullptr;
  kv::asset::Container* task = nullptr;
  Wm4::Box3<float> fullBox;
  Wm4::Box3<float> visibleBox;
  bool hasFullBox = false;
};

} // namespace cutplanetest
