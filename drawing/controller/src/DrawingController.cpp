#include <Drawing/DrawingController.h>

#include <Drawing/EventHandler.h>
#include <Drawing/RubberSurface.h>
#include <Drawing/Scene.h>

#include <QBrush>
#include <QGraphicsColorizeEffect>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPen>
#include <QPointer>
#include <QPropertyAnimation>

#include <cmath>
#include <map>

namespace kv::drawing::controller {

namespace {
// The sketch's extent in its own units, whatever the view's size.
constexpr qreal kSketchSide = 1920.0;
const QRectF kSketchRect(-960, -960, kSketchSide, kSketchSide);
// A dimmed sketch: half opaque, three quarters grey.
constexpr qreal kDimmedOpacity = 0.5;
constexpr qreal kDimmedStrength = 0.75;

QGraphicsRectItem* newRoot() {
  auto* root = new QGraphicsRectItem(kSketchRect);
  root->setPen(QPen(Qt::transparent));
  root->setBrush(QBrush(Qt::transparent, Qt::SolidPattern));
  return root;
}
} // namespace

struct DrawingController::Private {
  kal::kalActionManager* actionManager = nullptr;
  // Watched: a scene destroyed first has deleted the roots with its items.
  QPointer<QGraphicsScene> scene;
  bool onScene = false;
  // Roots: owned here while the scene holds them; deleting a root removes
  // it from the scene and deletes its children (layers, surface, handler).
  std::unique_ptr<QGraphicsRectItem> sketchRoot;
  std::unique_ptr<QGraphicsRectItem> legendRoot;
  QGraphicsColorizeEffect* effect = nullptr;  // owned by the sketch root
  Scene* sketchLayer = nullptr;
  Scene* legendLayer = nullptr;
  RubberSurface* rubberSurface = nullptr;
  EventHandler* eventHandler = nullptr;
  std::map<QString, std::unique_ptr<RubberSurface::Prototype>> prototypes;
  QString mode;
  bool editable = true;
  bool resizeMode = true;
  std::unique_ptr<QPropertyAnimation> opacityAnimation;
  std::unique_ptr<QPropertyAnimation> strengthAnimation;

  /// False once the scene, and with it every item here, is gone.
  bool itemsAlive() const { return !onScene || scene; }
};

DrawingController::DrawingController(QGraphicsScene* scene, kal::kalActionManager* actionManager)
    : QObject(nullptr), d(std::make_unique<Private>()) {
  for (const char* type : {"Rectangle", "Ellipse", "Line", "Text", "FreeForm"}) {
    const QString name = QString::fromLatin1(type);
    d->prototypes[name] = RubberSurface::Prototype::create(name);
  }
  d->actionManager = actionManager;
  d->scene = scene;

  d->sketchRoot.reset(newRoot());
  d->legendRoot.reset(newRoot());
  d->effect = new QGraphicsColorizeEffect();
  d->effect->setColor(Qt::gray);
  d->effect->setStrength(0.0);
  d->sketchRoot->setGraphicsEffect(d->effect);
  if (scene) {
    d->onScene = true;
    scene->addItem(d->sketchRoot.get());
    scene->addItem(d->legendRoot.get());
  }

  d->strengthAnimation = std::make_unique<QPropertyAnimation>(d->effect, "strength");
  d->strengthAnimation->setStartValue(0.0);
  d->strengthAnimation->setEndValue(kDimmedStrength);
  d->strengthAnimation->setDuration(250);
  d->strengthAnimation->setEasingCurve(QEasingCurve::OutInQuad);
  d->opacityAnimation = std::make_unique<QPropertyAnimation>(this, "rootOpacity");
  d->opacityAnimation->setStartValue(1.0);
  d->opacityAnimation->setEndValue(kDimmedOpacity);
  d->opacityAnimation->setDuration(150);
  d->opacityAnimation->setEasingCurve(QEasingCurve::OutInQuad);

  d->sketchLayer = new Scene(d->sketchRoot.get());
  d->sketchLayer->setZValue(0);
  d->legendLayer = new Scene(d->legendRoot.get());
  d->legendLayer->setZValue(0);
  d->legendLayer->setEnabled(false);

  d->rubberSurface = new RubberSurface(d->sketchRoot.get());
  d->rubberSurface->setRect(kSketchRect);
  d->rubberSurface->setZValue(1);
  d->eventHandler = new EventHandler(d->sketchRoot.get());
  d->eventHandler->setRect(kSketchRect);
  d->eventHandler->setZValue(-1);

  setEditable(false);
}

DrawingController::~DrawingController() {
  // The animations go before what they animate.
  d->strengthAnimation.reset();
  d->opacityAnimation.reset();
  if (d->onScene && !d->scene) {
    (void)d->sketchRoot.release();
    (void)d->legendRoot.release();
    return;
  }
  d->rubberSurface->setPrototype(nullptr);
  d->sketchRoot.reset();
  d->legendRoot.reset();
}

QString DrawingController::mode() const { return d->mode; }

bool DrawingController::isEditable() const { return d->editable; }

bool DrawingController::resizeMode() const { return d->resizeMode; }

void DrawingController::setResizeMode(bool widthMode) { d->resizeMode = widthMode; }

void DrawingController::setMode(const QString& pMode) {
  if (!d->itemsAlive()) return;
  if (pMode == d->mode) return;
  const auto found = d->prototypes.find(pMode);
  if (found == d->prototypes.end()) {
    d->rubberSurface->setPrototype(nullptr);
    d->mode.clear();
  } else {
    d->mode = pMode;
    d->rubberSurface->setPrototype(found->second.get());
  }
  emit modeChanged();
}

void DrawingController::resetMode() { setMode(QString()); }

void DrawingController::setEditable(bool pEditable) {
  if (!d->itemsAlive()) return;
  if (pEditable == d->editable) return;
  d->editable = pEditable;
  resetMode();
  d->sketchLayer->setEnabled(pEditable);
  emit editableChanged();
}

qreal DrawingController::rootOpacity() const { return d->itemsAlive() ? d->sketchRoot->opacity() : 0.0; }

void DrawingController::setRootOpacity(qreal opacity) {
  if (!d->itemsAlive()) return;
  if (qFuzzyCompare(d->sketchRoot->opacity(), opacity)) return;
  d->sketchRoot->setOpacity(opacity);
  emit rootOpacityChanged();
}

bool DrawingController::isVisible() const {
  if (!d->itemsAlive()) return false;
  const auto running = [](const QPropertyAnimation& a) { return a.state() == QAbstractAnimation::Running; };
  return qFuzzyCompare(d->sketchRoot->opacity(), d->opacityAnimation->startValue().toReal()) &&
         !running(*d->opacityAnimation) &&
         std::lround(d->effect->strength()) == std::lround(d->strengthAnimation->startValue().toReal()) &&
         !running(*d->strengthAnimation);
}

void DrawingController::setVisible(bool pVisible, bool pSkipAnimation) {
  if (!d->itemsAlive()) return;
  if (pVisible == isVisible()) return;
  if (pSkipAnimation) {
    d->opacityAnimation->stop();
    d->strengthAnimation->stop();
    const auto value = [pVisible](const QPropertyAnimation& a) {
      return (pVisible ? a.startValue() : a.endValue()).toReal();
    };
    setRootOpacity(value(*d->opacityAnimation));
    d->effect->setStrength(value(*d->strengthAnimation));
    emit visibleChanged();
    return;
  }
  // A second request while dimming runs is dropped: the caller asks again
  // later or skips the animation.
  if (d->opacityAnimation->state() == QAbstractAnimation::Running ||
      d->strengthAnimation->state() == QAbstractAnimation::Running)
    return;
  const auto direction = pVisible ? QAbstractAnimation::Backward : QAbstractAnimation::Forward;
  for (QPropertyAnimation* animation : {d->opacityAnimation.get(), d->strengthAnimation.get()}) {
    animation->stop();
    animation->setDirection(direction);
    animation->start();
  }
  emit visibleChanged();
}

void DrawingController::updateSize(const QSize& pSize) {
  if (!d->itemsAlive()) return;
  const qreal scale = (d->resizeMode ? pSize.width() : pSize.height()) / kSketchSide;
  for (QGraphicsRectItem* root : {d->sketchRoot.get(), d->legendRoot.get()}) {
    root->setPos(pSize.width() / 2.0, pSize.height() / 2.0);
    root->setTransformOriginPoint(0, 0);
    root->setScale(scale);
  }
  const QRectF view(0, 0, pSize.width(), pSize.height());
  d->rubberSurface->setRect(d->rubberSurface->mapFromScene(view).boundingRect());
  d->eventHandler->setRect(d->eventHandler->mapFromScene(view).boundingRect());
}

} // namespace kv::drawing::controller
