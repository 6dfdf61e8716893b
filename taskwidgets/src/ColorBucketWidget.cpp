#include <LumerisWidgets/ColorBucketWidget.h>

#include "ListToolActions.h"

#include <LumerisWidgets/ContentContainerInterface.h>
#include <LumerisWidgets/VisualStateMenu.h>

#include <TaskCore/ColorBucketModel.h>
#include <TaskCore/Container.h>
#include <TaskCore/ContentListActions.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/ServicesInterface.h>

#include <QApplication>
#include <QPushButton>
#include <QStyle>

namespace kv::client {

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
  if (ColorBucketModel* old = getColorBucketModel()) disconnect(old, nullptr, this, nullptr);
  ObjectGroupWidget::setObjectGroupId(session, taskContainerId, objectGroupId);
  if (ColorBucketModel* bucket = getColorBucketModel()) {
    connect(bucket, &ColorBucketModel::colorChanged, this, &ColorBucketWidget::onColorChanged,
            Qt::UniqueConnection);
    connect(bucket, &ColorBucketModel::visualStateChanged, this, &ColorBucketWidget::onColorChanged,
            Qt::UniqueConnection);
  }
  mVisualStateMenu->setObjectGroupId(session, taskContainerId, objectGroupId, false);
}

void ColorBucketWidget::onColorChanged() {
  updateObjectGroupUi();
  requestUpdateDisplay();
}

void ColorBucketWidget::updateWidgetUi() {
  ColorBucketModel* bucket = getColorBucketModel();
  const int state = bucket ? bucket->getVisualState() : 1;
  const QColor color = bucket ? bucket->getColor() : QColor();
  if (state == mShownVisualState && color == mShownColor) return;
  mShownVisualState = state;
  mShownColor = color;
  QStringList classes{QStringLiteral("colorButton"), QStringLiteral("tinyColorButton")};
  QString style;
  if (state == 3 && color.isValid())
    style = QStringLiteral("background-color:%1;").arg(color.name());
  else if (state == 1 || state == 3)
    classes << QStringLiteral("removeColorButton");
  else if (state == 2)
    classes << QStringLiteral("ghostColorButton");
  else
    classes.clear();
  QPushButton* button = actionButton();
  button->setFixedSize(24, 24);
  button->setIcon(QIcon());
  button->setProperty("class", classes);
  button->setStyleSheet(style);
  QApplication::style()->unpolish(button);
  QApplication::style()->polish(button);
}

void ColorBucketWidget::onActionButtonClicked() {
  ColorBucketModel* bucket = getColorBucketModel();
  QWidget* frame = actionButtonFrame();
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
