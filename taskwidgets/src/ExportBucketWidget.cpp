#include <LumerisWidgets/ExportBucketWidget.h>

#include "ServicesActions.h"

#include <LumerisWidgets/ContentContainerInterface.h>

#include <TaskCore/ContentListActions.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/ExportBucketModel.h>
#include <TaskCore/ServicesInterface.h>

#include <QIcon>
#include <QPushButton>

namespace kv::client {

ExportBucketWidget::ExportBucketWidget(ServicesInterface* services, QWidget* parent,
                                       Qt::WindowFlags flags)
    : ObjectGroupWidget(services, EXPORT_BUCKET, parent, flags) {
  actionButton()->setIcon(QIcon(QStringLiteral(":/icons/icons/export.png")));
  actionButtonFrame()->hide();
}

ExportBucketWidget::~ExportBucketWidget() = default;

void ExportBucketWidget::updateWidgetUi() {}

void ExportBucketWidget::onActionButtonClicked() {
  if (!getObjectGroupId().isNull()) emit doExport(getObjectGroupId());
}

void ExportBucketWidget::onRemoveButtonClicked() {
  kv::asset::Container* container = getTaskContainer();
  ServicesInterface* bundle = services();
  if (!container || getObjectGroupId().isNull() || !bundle) return;
  if (bundle->mContext && bundle->mContext->getActiveObjectGroupId() == getObjectGroupId())
    bundle->mContext->setActiveObjectGroup(QByteArray());
  auto* remove =
      widgets::FindAction<RemoveAction<ExportBucketModel>>(bundle, "RemoveExportBucketModelAction");
  if (!remove) return;
  remove->mContainer = container;
  remove->mListId = contentContainer() ? contentContainer()->getOrderedListModelId() : QByteArray();
  remove->mContentIds = {getObjectGroupId()};
  remove->trigger();
}

} // namespace kv::client
