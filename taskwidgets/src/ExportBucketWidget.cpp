/*
 * Adapts the generic group widget to export buckets: it sets the export icon, hides the action
 * button's frame, reports an export request as a signal and removes the bucket through the named
 * remove action.
 */
#include <LumerisWidgets/ExportBucketWidget.h>

#include "ListToolActions.h"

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

// The export itself is left to whoever receives doExport; a null id emits nothing.
void ExportBucketWidget::onActionButtonClicked() {
  if (!getObjectGroupId().isNull()) emit doExport(getObjectGroupId());
}

void ExportBucketWidget::onRemoveButtonClicked() {
  // The list id is empty when the widget has no content container.
  impl::RemoveGroup<ExportBucketModel>(
      services(), "RemoveExportBucketModelAction", getTaskContainer(),
      contentContainer() ? contentContainer()->getOrderedListModelId() : QByteArray(),
      getObjectGroupId());
}

} // namespace kv::client
