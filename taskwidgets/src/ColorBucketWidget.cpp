/*
 * Adds a visual state and a colour to the plain object group row, for one ColorBucketModel.
 * Binding a bucket hands onColorChanged to the shared row helper; that handler refreshes the row
 * and requests a display update, while updateWidgetUi restyles the button from the model's current
 * values.
 */
#include <LumerisWidgets/ColorBucketWidget.h>

#include "ListToolActions.h"
#include "VisualStateRow.h"

#include <LumerisWidgets/ContentContainerInterface.h>
#include <LumerisWidgets/VisualStateMenu.h>

#include <TaskCore/ColorBucketModel.h>
#include <TaskCore/Container.h>
#include <TaskCore/ContentListActions.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/ServicesInterface.h>

#include <QPushButton>

namespace kv::client {

// The menu has no Qt parent, so the destructor has to delete it.
ColorBucketWidget::ColorBucketWidget(ServicesInterface* services, QWidget* parent,
                                     Qt::WindowFlags flags)
    : ObjectGroupWidget(services, COLOR_BUCKET, parent, flags),
      mVisualStateMenu(new VisualStateMenu(services, true, nullptr)) {}

ColorBucketWidget::~ColorBucketWidget() { delete mVisualStateMenu; }

ColorBucketModel* ColorBucketWidget::getColorBucketModel() const {
  kv::asset::Container* container = getTaskContainer();
  return container && !getObjectGroupId().isEmpty()
             ? container->getContent<ColorBucketModel>(getObjectGroupId())
             : nullptr;
}

void ColorBucketWidget::setObjectGroupId(kv::asset::Session* session,
                                         const QByteArray& taskContainerId,
                                         const QByteArray& objectGroupId) {
  // Passes a lookup instead of a pointer, because the model it finds depends on which id the row
  // holds at the time of the call.
  impl::BindVisualStateRow(*this, *mVisualStateMenu, [this] { return getColorBucketModel(); },
                           &ColorBucketWidget::onColorChanged, &ColorBucketWidget::onColorChanged, session,
                           taskContainerId, objectGroupId);
}

void ColorBucketWidget::onColorChanged() {
  updateObjectGroupUi();
  requestUpdateDisplay();
}

void ColorBucketWidget::updateWidgetUi() {
  ColorBucketModel* bucket = getColorBucketModel();
  const int state = bucket ? bucket->getVisualState() : 1;
  const QColor color = bucket ? bucket->getColor() : QColor();
  // The last shown state and colour are remembered so that the button is restyled only when one of
  // them differs. A row without a bucket counts as state 1 with an invalid colour.
  if (state == mShownVisualState && color == mShownColor) return;
  mShownVisualState = state;
  mShownColor = color;
  impl::StyleVisualStateButton(*actionButton(), state, color, 24, QStringLiteral("tinyColorButton"));
}

void ColorBucketWidget::onActionButtonClicked() {
  ColorBucketModel* bucket = getColorBucketModel();
  QWidget* frame = actionButtonFrame();
  // Opens the menu near the middle of the button frame: a 24 by 24 frame gives the local point
  // (11, 11), which is then mapped to screen coordinates.
  const QPoint centre(frame->width() / 2 - 1, frame->height() / 2 - 1);
  mVisualStateMenu->popup(frame->mapToGlobal(centre), bucket ? bucket->getVisualState() : 1,
                          bucket ? bucket->getColor() : QColor());
}

void ColorBucketWidget::onRemoveButtonClicked() {
  impl::RemoveGroup<ColorBucketModel>(
      services(), "RemoveColorBucketModelAction", getTaskContainer(),
      contentContainer() ? contentContainer()->getOrderedListModelId() : QByteArray(),
      getObjectGroupId());
}

} // namespace kv::client
