#pragma once

// The plug-in objects that the annotation view manager works with, without
// the viewer and without OpenGL: the plug-in's session (with its session
// settings model and tasks), an active task id, the build's annotation
// types, a recording annotation renderer, a solver answering from tables
// and a hand-set clock. The manager is bound to them as the plug-in binds
// it; `turn()` runs one turn of the event loop (the manager's coalesced
// updates are zero-delay timers). Needs a QApplication (offscreen).

#include "RecordingAnnotationRenderer.h"
#include "TableUseCaseSolver.h"
#include "TestClock.h"

#include <LumerisPlugin/AnnotationViewManager.h>
#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/SessionSettingsModel.h>

#include <TaskCore/Container.h>
#include <TaskCore/Session.h>

#include <QCoreApplication>
#include <QMap>

#include <memory>

namespace annotationtest {

struct AnnotationTestHost {
  AnnotationTestHost() {
    qRegisterMetaType<kv::asset::tContainerId>("kv::asset::tContainerId");
    qRegisterMetaType<kv::asset::tContentId>("kv::asset::tContentId");
    session->initialize(nullptr);
    // The session's settings model, as a loaded session holds one; the
    // session has not signalled its loading yet.
    session->editAssetSession()->addContent(new kv::client::SessionSettingsModel(), nullptr, true);
    manager.setClock(clock.function());
    manager.setSolverFactory([this] { return MakeTableSolver(table); });
    manager.setNeighbours({[this] { return session.get(); }, [this] { return activeTaskId; },
                           [this] { return annotationTypes; }});
  }
  ~AnnotationTestHost() { manager.reset(); }

  /// Binds the manager as a build opening does (no overlay).
  void open() { manager.initialize(&renderer, nullptr); }
  /// One turn of the event loop: posted events and due zero timers.
  static void turn() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  /// A task of the session holding a resource, made the active task.
  kv::asset::Container* addActiveTask(const QByteArray& resource, const QByteArray& bytes) {
    auto* container = new kv::asset::Container();
    if (!session->editAssetSession()->addContainer(container, -1)) return nullptr;
    if (!resource.isEmpty()) container->addResource(resource, bytes);
    activeTaskId = container->getContainerId();
    return container;
  }
  kv::client::SessionSettingsModel* settings() const { return session->getSessionSettingsModel(); }

  TestClock clock;
  std::unique_ptr<kv::client::Session> session = std::make_unique<kv::client::Session>();
  QByteArray activeTaskId;
  QMap<QString, std::uint32_t> annotationTypes;
  RecordingAnnotationRenderer renderer;
  /// The implementation of the manager's current solver; null before `open`.
  TableAnnotationImplementation* table = nullptr;
  kv::client::AnnotationViewManager manager{nullptr};
};

} // namespace annotationtest
