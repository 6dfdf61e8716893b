/*
 * Keeps one graphics item per primitive of a sketch model and of a legend model, and turns what
 * the user does to the sketch into undoable changes. Signals from the models lead to
 * onPrimitiveAdded_impl() and onPrimitiveRemoved_impl(), which fill and empty two maps from
 * primitive to item. In the other direction, drawing, dragging, restyling and menu picks go
 * through actions looked up in the action manager. The list of edited items and the current style
 * link selection, creation and the menu. The scene may delete the roots first; methods that need
 * them check itemsAlive().
 */
#include <Drawing/DrawingController.h>

#include <Drawing/BringToFrontAction.h>
#include <Drawing/CopyAction.h>
#include <Drawing/CreateAction.h>
#include <Drawing/DeleteAction.h>
#include <Drawing/DrawingEllipse.h>
#include <Drawing/DrawingFreeForm.h>
#include <Drawing/DrawingImage.h>
#include <Drawing/DrawingLine.h>
#include <Drawing/DrawingRectangle.h>
#include <Drawing/DrawingText.h>
#include <Drawing/EventHandler.h>
#include <Drawing/PasteAction.h>
#include <Drawing/PrimitiveInterface.h>
#include <Drawing/PrimitiveModel.h>
#include <Drawing/RubberSurface.h>
#include <Drawing/Scene.h>
#include <Drawing/SendToBackAction.h>
#include <Drawing/UpdateAction.h>
#include <Drawing/UpdateParametersAction.h>

#include <KalKernel/kalActionManager.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QUndoStack>

#include <QBrush>
#include <QGraphicsColorizeEffect>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPen>
#include <QPointer>
#include <QPropertyAnimation>

#include <cmath>
#include <functional>
#include <utility>
#include <map>

namespace kv::drawing::controller {

namespace {
// The sketch's extent in its own units, whatever the view's size.
constexpr qreal kSketchSide = 1920.0;
// Centred on the origin: x and y run from -960 to 960, and scaling a root leaves the sketch's
// middle in place.
const QRectF kSketchRect(-960, -960, kSketchSide, kSketchSide);
// A dimmed sketch: half opaque, three quarters grey.
constexpr qreal kDimmedOpacity = 0.5;
constexpr qreal kDimmedStrength = 0.75;

// A sketch or legend root. The scene may delete it, with the items under it,
// before the controller goes: it says so first, while the items are whole.
class Root final : public QGraphicsRectItem {
public:
  explicit Root(std::function<void()> goingAway) : QGraphicsRectItem(kSketchRect), mGoingAway(std::move(goingAway)) {
    setPen(QPen(Qt::transparent));
    setBrush(QBrush(Qt::transparent, Qt::SolidPattern));
  }
  // This body runs before the base class deletes the child items, so the callback still finds the
  // layer and the items on it whole.
  ~Root() override {
    if (mGoingAway) mGoingAway();
  }
  // For the controller's own deletion of a root: it has dropped the items by then and needs no
  // call back.
  void forget() { mGoingAway = nullptr; }
  // The transparent pen and brush give the root its shape for the scene's
  // hit tests; painting them would only blend nothing over the whole view.
  void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

private:
  std::function<void()> mGoingAway;
};

// The grey tint of the sketch. Qt draws a tinted item and its children into
// an image of the whole view first; a sketch with no item and no shape being
// drawn paints nothing, so that pass is skipped then.
class SketchTint final : public QGraphicsColorizeEffect {
public:
  explicit SketchTint(std::function<bool()> paintsSomething) : mPaintsSomething(std::move(paintsSomething)) {}

protected:
  void draw(QPainter* painter) override {
    if (mPaintsSomething()) QGraphicsColorizeEffect::draw(painter);
  }

private:
  std::function<bool()> mPaintsSomething;
};

// Qt walks the scene's whole list of event filters for every graphics item
// that leaves the scene: the filters of the items about to go are removed
// first, one look-up each, or taking down a sketch of n items costs n * n.
// The layer is only compared, never read.
void ReleaseSceneFilters(const DrawingController::tModel2ViewMap& items, QGraphicsItem* layer) {
  // An entry's item is null when no factory knows the primitive's type.
  for (DrawingItem* item : items)
    if (item && item->graphicsItem()) item->graphicsItem()->removeSceneEventFilter(layer);
}

using ItemFactory = std::function<DrawingItem*(model::PrimitiveInterface*, DrawingController*)>;

// Item needs a constructor that takes the primitive and the controller. The new item belongs to
// the caller, which keeps it in a view map.
template <class Item>
ItemFactory factoryOf() {
  return [](model::PrimitiveInterface* primitive, DrawingController* controller) -> DrawingItem* {
    return new Item(primitive, controller);
  };
}
} // namespace

struct DrawingController::Private {
  std::map<QString, ItemFactory> itemFactories;
  kal::kalActionManager* actionManager = nullptr;
  QPointer<QGraphicsScene> scene;
  // Roots: owned here until the scene deletes one (a scene destroyed or
  // cleared first); deleting a root removes it from the scene and deletes
  // its children (layers, surface, handler).
  std::unique_ptr<Root> sketchRoot;
  std::unique_ptr<Root> legendRoot;
  QGraphicsColorizeEffect* effect = nullptr;  // owned by the sketch root
  // The two layers, the surface and the handler are children of the roots and live no longer than
  // these: check itemsAlive() before using them.
  Scene* sketchLayer = nullptr;
  Scene* legendLayer = nullptr;
  RubberSurface* rubberSurface = nullptr;
  EventHandler* eventHandler = nullptr;
  // Owned here; the surface merely borrows the one that setMode() hands it.
  std::map<QString, std::unique_ptr<RubberSurface::Prototype>> prototypes;
  // Empty while nothing is being drawn, otherwise a key of prototypes.
  QString mode;
  QPointer<model::PrimitiveModel> model;
  QPointer<model::PrimitiveModel> legendModel;
  tModel2ViewMap viewMap;
  tModel2ViewMap legendViewMap;
  // The merged style of the edited items, and also the style given to the next primitive drawn.
  QVariantMap parameters;
  // Not owned. The order counts: when styles are merged, the last item wins.
  QList<DrawingItem*> editedItems;
  // Watched: a primitive removed before the deletion runs is skipped, and
  // an address reused by a new primitive is never mistaken for it.
  QList<QPointer<model::PrimitiveInterface>> pendingDeletions;
  // Starts true so that setEditable(false) in the constructor counts as a change and runs in full.
  bool editable = true;
  // True fits the sketch to the view's width, false to its height.
  bool resizeMode = true;
  // Set while the controller itself may disturb the selection; onSelectionChanged() then returns
  // at once.
  bool inSelectionChange = false;
  std::unique_ptr<QPropertyAnimation> opacityAnimation;
  std::unique_ptr<QPropertyAnimation> strengthAnimation;
  // Not owned; setModel() replaces it.
  ExternalResourcesInterface* resources = nullptr;

  /// False once the scene has deleted a root, and with it the items here.
  bool itemsAlive() const { return sketchRoot && legendRoot; }
};

DrawingController::DrawingController(QGraphicsScene* scene, kal::kalActionManager* actionManager)
    : QObject(nullptr), d(std::make_unique<Private>()) {
  // The keys are compared with what primitive->type() returns. A type without an entry gets a
  // warning and no item.
  d->itemFactories = {{QStringLiteral("Rectangle"), factoryOf<DrawingRectangle>()},
                      {QStringLiteral("Ellipse"), factoryOf<DrawingEllipse>()},
                      {QStringLiteral("Line"), factoryOf<DrawingLine>()},
                      {QStringLiteral("Text"), factoryOf<DrawingText>()},
                      {QStringLiteral("Image"), factoryOf<DrawingImage>()},
                      {QStringLiteral("FreeForm"), factoryOf<DrawingFreeForm>()}};
  // "Image" is left out because create() returns null for it, and a stored null would let
  // setMode() enter a mode whose surface stays hidden.
  for (const char* type : {"Rectangle", "Ellipse", "Line", "Text", "FreeForm"}) {
    const QString name = QString::fromLatin1(type);
    d->prototypes[name] = RubberSurface::Prototype::create(name);
  }
  d->actionManager = actionManager;
  d->scene = scene;

  // Told only when the scene deletes a root: the controller forgets it and
  // drops its items while they are whole.
  d->sketchRoot = std::make_unique<Root>([this] {
    (void)d->sketchRoot.release();
    // Empties both maps, the legend's too, so the other root finds nothing left to drop when its
    // turn comes.
    dropAllItems();
  });
  d->legendRoot = std::make_unique<Root>([this] {
    (void)d->legendRoot.release();
    dropAllItems();
  });
  // Only the layer's items, and the rubber surface while it shows a
  // prototype, paint under the sketch root.
  d->effect = new SketchTint([p = d.get()] {
    // The pointers are tested because the effect is made before the layer and the surface.
    return (p->sketchLayer && !p->sketchLayer->childItems().isEmpty()) ||
           (p->rubberSurface && p->rubberSurface->isVisible());
  });
  d->effect->setColor(Qt::gray);
  d->effect->setStrength(0.0);
  d->sketchRoot->setGraphicsEffect(d->effect);
  if (scene) {
    scene->addItem(d->sketchRoot.get());
    scene->addItem(d->legendRoot.get());
  }

  d->strengthAnimation = std::make_unique<QPropertyAnimation>(d->effect, "strength");
  // In both animations the start value is the visible state and the end value the dimmed one;
  // isVisible() and setVisible() depend on this.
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
  // Queued, so that the menu, which runs an event loop of its own, opens after the item's event
  // handler has returned.
  connect(d->sketchLayer, &Scene::contextMenuRequested, this, &DrawingController::onContextMenuRequested,
          Qt::QueuedConnection);
  d->legendLayer = new Scene(d->legendRoot.get());
  d->legendLayer->setZValue(0);
  // Disabling the layer disables its children as well: legend items take no mouse input and cannot
  // be selected.
  d->legendLayer->setEnabled(false);

  d->rubberSurface = new RubberSurface(d->sketchRoot.get());
  d->rubberSurface->setRect(kSketchRect);
  // The z values decide who gets the mouse first: the surface at 1 while it is shown, then the
  // items on the layer at 0, then the handler at -1 for empty space.
  d->rubberSurface->setZValue(1);
  connect(d->rubberSurface, &RubberSurface::newPrimitive, this, &DrawingController::onPrimitiveCreationRequested);
  d->eventHandler = new EventHandler(d->sketchRoot.get());
  d->eventHandler->setRect(kSketchRect);
  d->eventHandler->setZValue(-1);
  connect(d->eventHandler, &EventHandler::contextMenuRequested, this, &DrawingController::onContextMenuRequested,
          Qt::QueuedConnection);
  if (scene) connect(scene, &QGraphicsScene::selectionChanged, this, &DrawingController::onSelectionChanged);

  // Comes last, since it works on the layer made above.
  setEditable(false);
}

DrawingController::~DrawingController() {
  d->pendingDeletions.clear();
  dropAllItems();
  // The animations go before what they animate.
  d->strengthAnimation.reset();
  d->opacityAnimation.reset();
  if (d->sketchRoot) d->rubberSurface->setPrototype(nullptr);
  for (std::unique_ptr<Root>* root : {&d->sketchRoot, &d->legendRoot}) {
    if (!*root) continue;
    (*root)->forget();
    root->reset();
  }
}

// Deleting selected graphics changes the selection: not ours to follow while
// the items go.
void DrawingController::dropAllItems() {
  d->editedItems.clear();
  // The earlier value is put back instead of plain false, because the drop may run inside a
  // stretch that is already guarded.
  const bool guarded = d->inSelectionChange;
  d->inSelectionChange = true;
  for (auto [map, layer] : {std::pair{&d->viewMap, d->sketchLayer}, std::pair{&d->legendViewMap, d->legendLayer}}) {
    // The map is emptied before the first deletion, so that code running while an item dies cannot
    // look up a half-destroyed one.
    const tModel2ViewMap items = std::exchange(*map, {});
    ReleaseSceneFilters(items, layer);
    for (DrawingItem* item : items) delete item;
  }
  d->inSelectionChange = guarded;
}

QString DrawingController::mode() const { return d->mode; }

bool DrawingController::isEditable() const { return d->editable; }

bool DrawingController::getResizeMode() const { return d->resizeMode; }

void DrawingController::setResizeMode(bool widthMode) { d->resizeMode = widthMode; }

// A name that has a prototype starts drawing that kind; another name, the empty one included, ends
// drawing. Starting also calls edit({}), which empties the current style, so a style meant for the
// new primitive must be set after this call.
void DrawingController::setMode(const QString& pMode) {
  if (!d->itemsAlive()) return;
  if (pMode == d->mode) return;
  const auto found = d->prototypes.find(pMode);
  if (found == d->prototypes.end()) {
    d->rubberSurface->setPrototype(nullptr);
    d->mode.clear();
  } else {
    d->mode = pMode;
    edit({});
    d->rubberSurface->setPrototype(found->second.get());
  }
  emit modeChanged();
}

void DrawingController::resetMode() { setMode(QString()); }

void DrawingController::setEditable(bool pEditable) {
  if (!d->itemsAlive()) return;
  if (pEditable == d->editable) return;
  d->editable = pEditable;
  for (DrawingItem* item : std::as_const(d->viewMap))
    if (item) item->setEditable(pEditable);
  resetMode();
  // Deactivates the edited items, so that none keeps its editing state in a locked sketch.
  if (!pEditable) edit({});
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

// Visible means undimmed and at rest, so the answer is false while either animation runs. The
// strength is compared after rounding, which ignores small differences yet keeps the two states
// apart: 0.0 rounds to 0 and the dimmed 0.75 to 1.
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
    // An animation left running would overwrite the values set below at its next step.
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
  // One pair of animations serves both ways. Forward takes the opacity from 1.0 to 0.5 in 150 ms
  // while the tint rises from 0.0 to 0.75 in 250 ms; Backward plays the same from the end.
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
  // With resizeMode on, a view of 960 by 540 gives 960 / 1920 = 0.5. The roots' origin then sits
  // at (480, 270), and the sketch's x range of -960 to 960 fills the width exactly.
  const qreal scale = (d->resizeMode ? pSize.width() : pSize.height()) / kSketchSide;
  for (QGraphicsRectItem* root : {d->sketchRoot.get(), d->legendRoot.get()}) {
    root->setPos(pSize.width() / 2.0, pSize.height() / 2.0);
    root->setTransformOriginPoint(0, 0);
    root->setScale(scale);
  }
  const QRectF view(0, 0, pSize.width(), pSize.height());
  // The mapping uses the position and scale just set, so it has to follow the loop. For a 960 by
  // 540 view it gives x from -960 to 960 and y from -540 to 540. In a view taller than the sketch
  // the rectangles reach beyond the square, so the strips outside it react as well.
  d->rubberSurface->setRect(d->rubberSurface->mapFromScene(view).boundingRect());
  d->eventHandler->setRect(d->eventHandler->mapFromScene(view).boundingRect());
}

bool DrawingController::isOverlayEnabled() const { return d->itemsAlive() && d->sketchRoot->isVisible(); }

void DrawingController::setOverlayEnabled(bool enabled) {
  // Hides all that lies under the sketch root; the legend has a root of its own and stays as it
  // is.
  if (d->itemsAlive()) d->sketchRoot->setVisible(enabled);
}

double DrawingController::getRootScale() const { return d->itemsAlive() ? d->sketchRoot->scale() : 0.0; }

kal::kalActionManager* DrawingController::getActionManager() const { return d->actionManager; }

ExternalResourcesInterface* DrawingController::editExternalResources() const { return d->resources; }

QVariantMap DrawingController::parameters() const { return d->parameters; }

template <class Action>
Action* DrawingController::findAction() const {
  // The result is the first registered action of the wanted class. Null means that there is no
  // manager or no such action, and the callers then leave out that function.
  if (!d->actionManager) return nullptr;
  for (kal::kalAction* action : d->actionManager->actions())
    if (auto* wanted = qobject_cast<Action*>(action)) return wanted;
  return nullptr;
}

// Binding

void DrawingController::setModel(model::PrimitiveModel* model, ExternalResourcesInterface* resources) {
  if (model == d->model) return;
  // Set before bind(), because the items built there receive this controller and can ask it for
  // the resources.
  d->resources = resources;
  setVisible(false, true);
  // Must come before bind(): the edited items are told that they are no longer active, so they
  // have to exist still.
  edit({});
  bind(model, false);
}

void DrawingController::setLegendModel(model::PrimitiveModel* model) {
  if (model == d->legendModel) return;
  bind(model, true);
}

// Swaps the model behind one of the two maps: drops the old items, cuts the old model's signals,
// then builds an item for each primitive the new model already holds. A null model just leaves the
// map empty.
void DrawingController::bind(model::PrimitiveModel* model, bool legend) {
  QPointer<model::PrimitiveModel>& bound = legend ? d->legendModel : d->model;
  tModel2ViewMap& map = legend ? d->legendViewMap : d->viewMap;
  ReleaseSceneFilters(map, legend ? d->legendLayer : d->sketchLayer);
  if (bound) {
    // This drops the item and leaves the model's list alone, so the indexes do not shift during
    // the walk.
    for (int index = 0; index < bound->count(); ++index) onPrimitiveRemoved_impl(bound, &map, index);
    disconnect(bound, nullptr, this, nullptr);
  }
  // Entries of primitives already gone (a model destroyed under us).
  while (!map.isEmpty()) dropItem(map, map.begin());
  bound = model;
  if (!model) return;
  if (legend) {
    connect(model, &model::PrimitiveModel::primitiveAdded, this, &DrawingController::onLegendPrimitiveAdded);
    connect(model, &model::PrimitiveModel::primitiveRemoved, this, &DrawingController::onLegendPrimitiveRemoved);
    connect(model, &model::PrimitiveModel::modelDestroyed, this, &DrawingController::onLegendModelDestroyed);
  } else {
    connect(model, &model::PrimitiveModel::primitiveAdded, this, &DrawingController::onPrimitiveAdded);
    connect(model, &model::PrimitiveModel::primitiveRemoved, this, &DrawingController::onPrimitiveRemoved);
    connect(model, &model::PrimitiveModel::modelDestroyed, this, &DrawingController::onModelDestroyed);
  }
  QGraphicsItem* layer = legend ? d->legendLayer : d->sketchLayer;
  for (int index = 0; index < model->count(); ++index) onPrimitiveAdded_impl(model, &map, layer, index);
}

void DrawingController::onModelDestroyed() { setModel(nullptr, nullptr); }

void DrawingController::onLegendModelDestroyed() { setLegendModel(nullptr); }

void DrawingController::onPrimitiveAdded(int index) {
  onPrimitiveAdded_impl(d->model, &d->viewMap, d->sketchLayer, index);
}

void DrawingController::onLegendPrimitiveAdded(int pIndex) {
  onPrimitiveAdded_impl(d->legendModel, &d->legendViewMap, d->legendLayer, pIndex);
}

void DrawingController::onPrimitiveRemoved(int index) { onPrimitiveRemoved_impl(d->model, &d->viewMap, index); }

void DrawingController::onLegendPrimitiveRemoved(int pIndex) {
  onPrimitiveRemoved_impl(d->legendModel, &d->legendViewMap, pIndex);
}

void DrawingController::onPrimitiveAdded_impl(model::PrimitiveModel* pModel, tModel2ViewMap* pViewMap,
                                              QGraphicsItem* pScene, int pIndex) {
  if (!pModel || !pViewMap || !d->itemsAlive()) return;
  model::PrimitiveInterface* primitive = pModel->get(pIndex);
  // A primitive already in the map keeps its item; a repeated signal does not make a second one.
  if (!primitive || pViewMap->contains(primitive)) return;
  // For an unknown type the entry stays with a null item, which is why code that walks the map
  // tests for null.
  auto entry = pViewMap->insert(primitive, nullptr);
  const auto factory = d->itemFactories.find(primitive->type());
  DrawingItem* item = factory == d->itemFactories.end() ? nullptr : factory->second(primitive, this);
  if (!item) {
    qz::qzLogObject(qz::WARNING, nullptr, qz::qzLog::editPtr())
        << "Unknown primitive: " << primitive->type().toUtf8().constData();
    return;
  }
  connect(item, &DrawingItem::graphicsMoveStart, this, &DrawingController::onGraphicsMoveStart);
  connect(item, &DrawingItem::graphicsMoved, this, &DrawingController::onGraphicsMoved);
  connect(item, &DrawingItem::graphicsMoveEnd, this, &DrawingController::onGraphicsMoveEnd);
  connect(primitive, &QObject::destroyed, this, &DrawingController::onPrimitiveDestroyed);
  item->setParentItem(pScene);
  item->setEditable(d->editable);
  // The layer sees the item's events through this filter, which is how a right click on the item
  // becomes a menu request. setParentItem() comes first, since Qt filters only between items of
  // the same scene.
  if (auto* layer = dynamic_cast<Scene*>(pScene)) item->graphicsItem()->installSceneEventFilter(layer);
  entry.value() = item;
}

void DrawingController::onPrimitiveRemoved_impl(model::PrimitiveModel* pModel, tModel2ViewMap* pViewMap,
                                                int pIndex) {
  if (!pModel || !pViewMap) return;
  // The primitive is found by its index, so the model must still list it at pIndex when this runs.
  // If get() returns null, nothing is dropped.
  model::PrimitiveInterface* primitive = pModel->get(pIndex);
  if (!primitive) return;
  disconnect(primitive, &QObject::destroyed, this, &DrawingController::onPrimitiveDestroyed);
  const auto entry = pViewMap->find(primitive);
  if (entry != pViewMap->end()) dropItem(*pViewMap, entry);
}

void DrawingController::dropItem(tModel2ViewMap& map, tModel2ViewMap::iterator entry) {
  DrawingItem* item = entry.value();
  // The item leaves the map here and the edited list below before it is deleted, so neither is
  // left with a pointer to a dead item.
  map.erase(entry);
  if (!item) return;
  disconnect(item, nullptr, this, nullptr);
  removeFromEditing(item);
  // Its graphics leave the selection one by one while the item dies; the
  // ones still there would name it.
  const bool guarded = d->inSelectionChange;
  d->inSelectionChange = true;
  delete item;
  d->inSelectionChange = guarded;
}

// Inside `destroyed` the object is a plain QObject (the primitive's own
// destructor has run), so it cannot be cast: its address is looked up.
void DrawingController::onPrimitiveDestroyed(QObject* object) {
  // The signal does not tell which model the primitive was in, so both maps are searched. If its
  // item has been dropped already, nothing happens.
  for (tModel2ViewMap* map : {&d->viewMap, &d->legendViewMap}) {
    for (auto entry = map->begin(); entry != map->end(); ++entry) {
      if (static_cast<QObject*>(entry.key()) != object) continue;
      // dropItem() erases the entry and makes the iterator invalid, so the search has to end here.
      dropItem(*map, entry);
      return;
    }
  }
}

void DrawingController::removeFromEditing(DrawingItem* pItem) { d->editedItems.removeOne(pItem); }

// Creation

void DrawingController::onPrimitiveCreationRequested(const QVariant& pDefinition) {
  // Creation comes first because it reads the current style; clearing the selection below can
  // empty that style through edit({}).
  createPrimitive(pDefinition.toMap());
  resetMode();
  if (!d->scene) return;
  d->scene->clearSelection();
  if (!d->model || d->model->count() == 0) return;
  // Takes the last primitive in the list for the new one, then selects it so that it is ready for
  // editing.
  DrawingItem* item = d->viewMap.value(d->model->get(d->model->count() - 1));
  if (item && item->graphicsItem()) item->graphicsItem()->setSelected(true);
}

bool DrawingController::createPrimitive(const QVariantMap& definition) {
  // False means that nothing was attempted: the sketch is locked, has no model, or no CreateAction
  // is registered.
  if (!d->editable || !d->model) return false;
  auto* action = findAction<CreateAction>();
  if (!action) return false;
  QVariantMap styled = definition;
  // Replaces a "parameters" entry that the definition may already have.
  styled.insert(QStringLiteral("parameters"), d->parameters);
  action->setData(d->model, {styled}, true);
  action->activate(QAction::Trigger);
  emit creationComplete();
  return true;
}

// Selection and style

void DrawingController::onSelectionChanged() {
  if (d->inSelectionChange || !d->scene) return;
  // Activating items in edit() may change the selection again; the flag keeps that from starting a
  // second round.
  d->inSelectionChange = true;
  const QList<QGraphicsItem*> selected = d->scene->selectedItems();
  if (selected.isEmpty()) {
    edit({});
  } else {
    QList<DrawingItem*> found;
    for (QGraphicsItem* graphics : selected) {
      auto* item = qobject_cast<DrawingItem*>(graphics->data(DrawingItem::sKey).value<QObject*>());
      // Several selected graphics may belong to one item, which is listed once. Graphics without a
      // DrawingItem under sKey are passed over.
      if (item && !found.contains(item)) found.append(item);
    }
    // If no selected graphics belongs to a DrawingItem, the edited items stay as they are.
    if (!found.isEmpty()) {
      // Items already being edited keep their order and newcomers follow, whatever order the scene
      // reports. With A and B edited and C and B now selected, the result is B, C.
      QList<DrawingItem*> edited;
      for (DrawingItem* item : std::as_const(d->editedItems))
        if (found.contains(item)) edited.append(item);
      for (DrawingItem* item : std::as_const(found))
        if (!edited.contains(item)) edited.append(item);
      edit(edited);
    }
  }
  d->inSelectionChange = false;
}

// Makes exactly these items the edited ones and rebuilds the current style from them; an empty
// list ends editing and empties the style. An item in both the old and the new list is deactivated
// and then activated again.
void DrawingController::edit(const QList<DrawingItem*>& items) {
  for (DrawingItem* item : std::as_const(d->editedItems)) item->setActive(false);
  d->editedItems = items;
  d->parameters.clear();
  QVariantMap gathered;
  const QList<DrawingItem*> edited = d->editedItems;  // activation may change selection
  for (DrawingItem* item : edited) {
    item->setActive(true);
    // True from two items on, and told to each of them.
    item->setIsMultiSelection(edited.size() >= 2);
    if (item->primitive() && item->primitive()->getParameters(gathered)) mergeItemParameters(gathered);
  }
  emit activePrimitiveChanged();
  emit parametersChanged();
}

void DrawingController::mergeItemParameters(const QVariantMap& parameters) {
  // A later item overrides an earlier one key by key: a first item with a = 1, b = 2 and a second
  // with a = 3 give a = 3, b = 2.
  for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) d->parameters.insert(it.key(), it.value());
}

std::vector<model::PrimitiveInterface*> DrawingController::activePrimitives() const {
  std::vector<model::PrimitiveInterface*> primitives;
  for (DrawingItem* item : std::as_const(d->editedItems)) primitives.push_back(item->primitive());
  return primitives;
}

void DrawingController::setParameters(const QVariantMap& pParameters, bool pUpdateSelection) {
  // An unchanged style ends here, with no undo step and no signal.
  if (pParameters == d->parameters) return;
  d->parameters = pParameters;
  if (pUpdateSelection && d->actionManager) {
    QUndoStack& stack = d->actionManager->editUndoStack();
    // The macro joins the updates of all edited primitives into one undo step. Without
    // pUpdateSelection the style is only remembered, for the next primitive drawn.
    stack.beginMacro(QCoreApplication::translate("", "Update sketch parameters"));
    if (auto* action = findAction<UpdateParametersAction>()) {
      // Each primitive gets the whole merged map, not just the values that changed. The loop walks
      // a separate list, so changes to editedItems on the way do not disturb it.
      for (model::PrimitiveInterface* primitive : activePrimitives()) {
        action->setData(d->model, d->model ? d->model->indexOf(primitive) : -1, d->parameters, true);
        action->activate(QAction::Trigger);
      }
    }
    stack.endMacro();
  }
  emit parametersChanged();
}

bool DrawingController::updateModel(model::PrimitiveInterface* primitive, const QByteArray& key,
                                    const QVariant& value) {
  auto* action = findAction<UpdateAction>();
  if (!action) return false;
  // The index is looked up at the moment of the change, because reordering or deleting moves
  // primitives; it is -1 when there is no model. The change can be undone.
  action->setData(d->model, d->model ? d->model->indexOf(primitive) : -1, key, value, true);
  action->activate(QAction::Trigger);
  // Tells that the action was triggered, not that the model took the value.
  return true;
}

// Moves

void DrawingController::onGraphicsMoveStart() {}

void DrawingController::onGraphicsMoved() {
  // One item reports the movement and all edited items are told, so each can follow the drag of a
  // multiple selection.
  for (DrawingItem* item : std::as_const(d->editedItems)) item->onGraphicsMoved();
}

void DrawingController::onGraphicsMoveEnd() {
  if (d->editedItems.isEmpty()) return;
  QUndoStack* stack = d->actionManager ? &d->actionManager->editUndoStack() : nullptr;
  // Each item may commit a change of its own below; the macro lets one undo take back the whole
  // move.
  if (stack) stack->beginMacro(QCoreApplication::translate("", "Move sketch items"));
  // A copy, since a commit may lead to changes in editedItems during the loop.
  const QList<DrawingItem*> edited = d->editedItems;
  for (DrawingItem* item : edited) item->onGraphicsMoveEnd();
  if (stack) stack->endMacro();
}

// Deletion

bool DrawingController::deletePrimitives(const std::vector<model::PrimitiveInterface*>& primitives) {
  if (primitives.empty() || !d->actionManager) return false;
  QUndoStack& stack = d->actionManager->editUndoStack();
  stack.beginMacro(QCoreApplication::translate("", "Delete sketch items"));
  bool deleted = false;
  auto* action = findAction<DeleteAction>();
  // The index is looked up anew on each round. To delete A and C from A, B, C, A is at 0; once it
  // is gone, C is found at 1, where an index taken beforehand would still say 2.
  for (model::PrimitiveInterface* primitive : primitives) {
    if (!d->model || !d->editable || !action) continue;
    // A primitive no longer listed would push a command that does nothing.
    const int index = d->model->indexOf(primitive);
    if (index < 0) continue;
    action->setData(d->model, index, true);
    action->activate(QAction::Trigger);
    deleted = true;
  }
  stack.endMacro();
  return deleted;
}

void DrawingController::deletePrimitiveLater(model::PrimitiveInterface* primitive) {
  // Only the first request starts the timer. Those that follow before it fires join the same
  // batch, and so the same undo step. The delay also lets an item ask for its own primitive's
  // deletion and finish its handler first.
  const bool first = d->pendingDeletions.isEmpty();
  d->pendingDeletions.append(primitive);
  if (first) QTimer::singleShot(0, this, &DrawingController::onGarbageCollectionRequested);
}

void DrawingController::onGarbageCollectionRequested() {
  std::vector<model::PrimitiveInterface*> live;
  for (const QPointer<model::PrimitiveInterface>& primitive : std::as_const(d->pendingDeletions))
    if (primitive) live.push_back(primitive.data());
  // Cleared before deleting, so that a request made during the deletion counts as a first one
  // again and starts a new timer.
  d->pendingDeletions.clear();
  if (!live.empty()) deletePrimitives(live);
}

// Context menu

void DrawingController::onContextMenuRequested(QGraphicsItem* item) {
  if (!d->editable || !item || !d->scene) return;
  // The request was queued: what was clicked may have gone since (an undo,
  // a new sketch). Only the address is compared until it is known alive.
  if (!d->scene->items().contains(item)) return;
  // Null for a click on empty space, where the graphics item carries no DrawingItem; the menu then
  // offers no reordering or deleting.
  auto* clicked = qobject_cast<DrawingItem*>(item->data(DrawingItem::sKey).value<QObject*>());
  QMenu menu;
  const QMimeData* clipboard = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
  if (auto* copy = findAction<CopyAction>()) {
    QVariantList primitives;
    for (DrawingItem* edited : std::as_const(d->editedItems)) {
      QVariantMap map;
      if (edited->primitive() && edited->primitive()->toQVariantMap(map)) primitives.append(map);
    }
    // With nothing to copy, the action keeps its old list but is disabled below.
    if (!primitives.isEmpty()) copy->setData(primitives);
    copy->setEnabled(!primitives.isEmpty());
    menu.addAction(copy);
  }
  if (auto* paste = findAction<PasteAction>()) {
    const bool enabled = clipboard && (clipboard->hasImage() || clipboard->hasHtml() || clipboard->hasText() ||
                                       clipboard->hasFormat(QString::fromLatin1(CopyAction::kMimeType)));
    paste->setEnabled(enabled);
    // The actions are shared with the rest of the program, so each gets its data for this sketch
    // before the menu opens.
    if (enabled) paste->setData(d->model, this, true);
    menu.addAction(paste);
  }
  menu.addSeparator();
  if (clicked && clicked->primitive() && d->model) {
    // Taken from the clicked item, not from the selection: the three entries below act on this one
    // primitive, while copying takes all edited items.
    const int index = d->model->indexOf(clicked->primitive());
    const auto addIndexAction = [&](PrimitiveIndexAction* action) {
      if (!action) return;
      action->setData(d->model, index, true);
      menu.addAction(action);
    };
    addIndexAction(findAction<BringToFrontAction>());
    addIndexAction(findAction<SendToBackAction>());
    menu.addSeparator();
    addIndexAction(findAction<DeleteAction>());
  }
  // Blocks until the menu closes, so the menu can live on the stack. It does not own the actions
  // added to it, and they outlive it.
  if (!menu.isEmpty()) menu.exec(QCursor::pos());
}

} // namespace kv::drawing::controller
