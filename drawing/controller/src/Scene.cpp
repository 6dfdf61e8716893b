#include <Drawing/Scene.h>

#include <QEvent>

namespace kv::drawing::controller {

Scene::Scene(QGraphicsItem* parent) : QObject(nullptr), QGraphicsItem(parent) {
  setFlag(ItemHasNoContents);
}

Scene::~Scene() = default;

QRectF Scene::boundingRect() const { return {}; }

void Scene::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) {}

bool Scene::sceneEventFilter(QGraphicsItem* watched, QEvent* event) {
  switch (event->type()) {
  case QEvent::GraphicsSceneContextMenu:
    event->accept();
    emit contextMenuRequested(watched);
    return true;
  case QEvent::GraphicsSceneWheel:
    // The sketch must not swallow the wheel: the 3D view below zooms on it.
    event->ignore();
    return false;
  default:
    return false;
  }
}

} // namespace kv::drawing::controller
