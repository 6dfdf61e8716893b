#pragma once

#include <Drawing/DrawingExport.h>

#include <QMap>
#include <QObject>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <vector>

class QGraphicsItem;
class QGraphicsScene;

namespace kal {
class kalActionManager;
}

namespace kv::drawing::model {
class PrimitiveInterface;
class PrimitiveModel;
}

namespace kv::drawing::controller {

class DrawingItem;
class ExternalResourcesInterface;

/// Binds a sketch, and beside it a legend the user cannot edit, to a
/// graphics scene drawn over the 3D view: one controller item per primitive,
/// the scene's selection as the edited items, the drawing modes, and every
/// user edit as a drawing action found by class in the action manager's
/// registry (one undo step each, or one macro). It dims the sketch when it
/// is not the active one. The scene, the models, the resources and the
/// action manager (which may be null: the controller then only displays)
/// are not owned; the action manager must outlive the controller, the scene
/// and the models may go first (a scene that goes or clears itself leaves
/// the controller inert). GUI thread only.
class DRAWING_EXPORT DrawingController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool visible READ isVisible NOTIFY visibleChanged)
  Q_PROPERTY(bool editable READ isEditable WRITE setEditable NOTIFY editableChanged)
  Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)
  Q_PROPERTY(QVariantMap parameters READ parameters WRITE setParameters NOTIFY parametersChanged)
  Q_PROPERTY(qreal rootOpacity READ rootOpacity WRITE setRootOpacity NOTIFY rootOpacityChanged)

public:
  using tModel2ViewMap = QMap<model::PrimitiveInterface*, DrawingItem*>;

  DrawingController(QGraphicsScene* scene, kal::kalActionManager* actionManager);
  ~DrawingController() override;

  /// Binds the edited sketch and where its pictures live (both may be null).
  /// A new sketch starts dimmed, without animation.
  void setModel(model::PrimitiveModel* model, ExternalResourcesInterface* resources);
  void setLegendModel(model::PrimitiveModel* model);

  /// Adds one primitive with the current parameters as its style, as one
  /// undo step; false when not editable, without model or without action.
  bool createPrimitive(const QVariantMap& definition);
  /// Deletes the primitives as one undo macro; true when one was deleted.
  bool deletePrimitives(const std::vector<model::PrimitiveInterface*>& primitives);
  /// Queues a deletion for the next event-loop turn; a primitive removed
  /// meanwhile is skipped.
  void deletePrimitiveLater(model::PrimitiveInterface* primitive);
  /// Changes one property as one undo step; false without action.
  bool updateModel(model::PrimitiveInterface* primitive, const QByteArray& key, const QVariant& value);

  /// The primitives of the edited items, in edit order.
  std::vector<model::PrimitiveInterface*> activePrimitives() const;
  /// The creation mode ("Rectangle", "Ellipse", "Line", "Text",
  /// "FreeForm"); empty in selection mode.
  QString mode() const;
  QVariantMap parameters() const;
  bool isEditable() const;
  /// Shown at full opacity and without grey tint, and not animating.
  bool isVisible() const;
  bool isOverlayEnabled() const;
  /// Shows or hides the sketch (not the legend).
  void setOverlayEnabled(bool enabled);
  qreal rootOpacity() const;
  double getRootScale() const;
  /// True: 1920 sketch units span the view's width; false: its height.
  /// Takes effect at the next updateSize.
  bool getResizeMode() const;
  void setResizeMode(bool widthMode);
  kal::kalActionManager* getActionManager() const;
  ExternalResourcesInterface* editExternalResources() const;

public slots:
  void setVisible(bool pVisible, bool pSkipAnimation);
  void setEditable(bool pEditable);
  /// Any text without a creation prototype selects the selection mode.
  void setMode(const QString& pMode);
  void resetMode();
  /// `pUpdateSelection`: also restyle the edited primitives, as one macro.
  void setParameters(const QVariantMap& pParameters, bool pUpdateSelection = true);
  void setRootOpacity(qreal opacity);
  /// Centres the sketch in a view of `pSize` pixels and scales it to it.
  void updateSize(const QSize& pSize);

signals:
  void visibleChanged();
  void editableChanged();
  void modeChanged();
  void creationComplete();
  void parametersChanged();
  void rootOpacityChanged();
  void activePrimitiveChanged();

protected:
  /// Makes `items` the edited items and gathers their parameters.
  void edit(const QList<DrawingItem*>& items);
  /// Later keys replace earlier ones.
  void mergeItemParameters(const QVariantMap& parameters);

protected slots:
  void onModelDestroyed();
  void onLegendModelDestroyed();
  void onPrimitiveAdded(int index);
  void onLegendPrimitiveAdded(int pIndex);
  void onPrimitiveRemoved(int index);
  void onLegendPrimitiveRemoved(int pIndex);
  void onPrimitiveAdded_impl(kv::drawing::model::PrimitiveModel* pModel, tModel2ViewMap* pViewMap,
                             QGraphicsItem* pScene, int pIndex);
  void onPrimitiveRemoved_impl(kv::drawing::model::PrimitiveModel* pModel, tModel2ViewMap* pViewMap, int pIndex);
  void onPrimitiveDestroyed(QObject* object);
  void onPrimitiveCreationRequested(const QVariant& pDefinition);
  void onGarbageCollectionRequested();
  void removeFromEditing(DrawingItem* pItem);
  void onGraphicsMoveStart();
  void onGraphicsMoved();
  void onGraphicsMoveEnd();
  void onSelectionChanged();
  void onContextMenuRequested(QGraphicsItem* item);

private:
  template <class Action>
  Action* findAction() const;
  void bind(model::PrimitiveModel* model, bool legend);
  void dropItem(tModel2ViewMap& map, tModel2ViewMap::iterator entry);
  void dropAllItems();

  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace kv::drawing::controller
