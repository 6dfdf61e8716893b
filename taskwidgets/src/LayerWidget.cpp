/*
 * Shows one layer as a row with a button for its visual state and colour, and handles the removal
 * of that layer. The widget holds identifiers and looks the LayerModel up whenever it is needed.
 * setObjectGroupId binds the row to a layer and hands over the change handlers, which refresh the
 * row and request a new display.
 */
#include <LumerisWidgets/LayerWidget.h>

#include "ServicesActions.h"
#include "VisualStateRow.h"

#include <LumerisWidgets/VisualStateMenu.h>

#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/Container.h>
#include <TaskCore/ContentListActions.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/LayerModel.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/Session.h>

#include <KalKernel/kalActionManager.h>

#include <QVBoxLayout>

namespace kv::client {

LayerWidget::LayerWidget(ServicesInterface* services, QWidget* parent, Qt::WindowFlags flags)
    : ObjectGroupWidget(services, LAYER, parent, flags),
      mVisualStateMenu(new VisualStateMenu(services, false, nullptr)) {
  // The colour button sits at the left of the edit row, shown only while
  // the layer is active.
  editFrameLayout()->insertWidget(0, actionButtonFrame());
}

// The menu is created with new in the constructor and belongs to this widget, so it is deleted by
// hand.
LayerWidget::~LayerWidget() { delete mVisualStateMenu; }

// Returns null for a missing container or an empty identifier, so callers have to test the result.
LayerModel* LayerWidget::getLayerModel() const {
  kv::asset::Container* container = getTaskContainer();
  return container && !getObjectGroupId().isEmpty()
             ? container->getContent<LayerModel>(getObjectGroupId())
             : nullptr;
}

void LayerWidget::setObjectGroupId(kv::asset::Session* session, const QByteArray& taskContainerId,
                                   const QByteArray& layerId) {
  // The lambda names its return type so that the LayerModel pointer converts to the
  // ColorBucketModel pointer this helper is given.
  impl::BindVisualStateRow(*this, *mVisualStateMenu, [this]() -> ColorBucketModel* { return getLayerModel(); },
                           &LayerWidget::onVisualStateChanged, &LayerWidget::onColorChanged, session,
                           taskContainerId, layerId);
}

void LayerWidget::updateWidgetUi() {
  LayerModel* layer = getLayerModel();
  const int state = layer ? layer->getVisualState() : 1;
  const QColor color = layer ? layer->getColor() : QColor();
  // Skips the restyling when nothing visible has changed. Without a layer, state 1 and an invalid
  // colour are used.
  if (state == mShownVisualState && color == mShownColor) return;
  mShownVisualState = state;
  mShownColor = color;
  impl::StyleVisualStateButton(*actionButton(), state, color, 20, QStringLiteral("microColorButton"));
}

void LayerWidget::onActionButtonClicked() {
  LayerModel* layer = getLayerModel();
  QWidget* frame = actionButtonFrame();
  // Middle pixel of the frame: a width of 21 gives (21 - 1) / 2 = 10, with 10 pixels on either
  // side.
  const QPoint centre((frame->width() - 1) / 2, (frame->height() - 1) / 2);
  mVisualStateMenu->popup(frame->mapToGlobal(centre), layer ? layer->getVisualState() : 0,
                          layer ? layer->getColor() : QColor());
}

void LayerWidget::onRemoveButtonClicked() {
  kv::asset::Container* container = getTaskContainer();
  ServicesInterface* bundle = services();
  if (!container || getObjectGroupId().isEmpty() || !bundle || !bundle->mContext) return;
  // An active layer is deactivated before its removal, so that the context does not go on naming a
  // removed layer.
  if (bundle->mContext->getActiveObjectGroupId() == getObjectGroupId())
    bundle->mContext->setActiveObjectGroup(QByteArray());
  auto* remove = widgets::FindAction<RemoveAction<LayerModel>>(bundle, "RemoveLayerModelAction");
  if (!remove) return;
  // The action takes its input from these fields, so they must be filled before trigger.
  remove->mContainer = container;
  remove->mListId = bundle->mContext->getActiveVisibilityId();
  remove->mContentIds = {getObjectGroupId()};
  remove->trigger();
}

void LayerWidget::onVisualStateChanged() {
  updateObjectGroupUi();
  requestUpdateDisplay();
}

void LayerWidget::onColorChanged() { onVisualStateChanged(); }

} // namespace kv::client
