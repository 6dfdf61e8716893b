/*
 * Drives the panel of a datapackage task: it ties shared tools, a configuration button and an
 * export button to whichever task container is active. setActiveTaskContainer stores the session
 * and container id, and the other methods resolve the container from that pair whenever they need
 * it. The configuration's change signal refreshes the button icon, and clicking the button opens
 * the selector for it. An export checks the right to export, asks for a target, then hands
 * container, file names and current profile to a registered action.
 */
#include <LumerisTasks/DatapackageTaskWidget.h>

#include <LumerisTasks/DatapackageExportAction.h>
#include <LumerisTasks/DatapackageProfilModel.h>

#include <LumerisWidgets/BucketTool.h>
#include <LumerisWidgets/ColorTool.h>
#include <LumerisWidgets/VisibilityTool.h>
#include <LumerisWidgets/WidgetBuilder.h>

#include <KalKernel/kalActionManager.h>
#include <TaskCore/ApplicableConf.h>
#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/Container.h>
#include <TaskCore/ExportProfilManager.h>
#include <TaskCore/GuiServicesInterface.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/Session.h>

#include "ExportTarget.h"
#include "ui_DatapackageTaskWidget.h"

#include <QCoreApplication>
#include <QIcon>

namespace kv::client {

DatapackageTaskWidget::DatapackageTaskWidget(ServicesInterface* services, QWidget* parent,
                                             Qt::WindowFlags flags)
    : QWidget(parent, flags), mUi(std::make_unique<Ui::DatapackageTaskWidget>()),
      mServices(services) {
  // setupUi also connects on_confButton_clicked and on_exportAllButton_clicked by object name, so
  // renaming a button in the form or its slot here cuts the link without a compile error.
  mUi->setupUi(this);
  mUi->headerDropFrame->setElevationLevel(1);
  if (WidgetBuilder* builder = WidgetBuilder::GetWidgetBuilder()) {
    mVisibilityTool = builder->getVisibilityTool();
    mBucketTool = builder->getExportTool();
    mColorTool = builder->getColorTool();
  }
}

DatapackageTaskWidget::~DatapackageTaskWidget() = default;

kv::asset::Container* DatapackageTaskWidget::taskContainer() const {
  // Looked up on each call rather than cached, so the result follows the stored session and id.
  // Callers must expect null.
  return mSession && !mContainerId.isEmpty() ? mSession->getContainer(mContainerId) : nullptr;
}

ApplicableConf* DatapackageTaskWidget::applicableConf() const {
  const kv::asset::Container* container = taskContainer();
  if (!container) return nullptr;
  const std::vector<ApplicableConf*> confs = container->getContentsOfType<ApplicableConf>();
  // When the container holds several configurations, the first one counts.
  return confs.empty() ? nullptr : confs.front();
}

void DatapackageTaskWidget::setActiveTaskContainer(kv::asset::Session* session,
                                                   const QByteArray& containerId,
                                                   const QByteArray& visibilityId,
                                                   const QByteArray& colorsId) {
  // The configuration of the task left behind no longer drives the button.
  if (ApplicableConf* previous = applicableConf()) disconnect(previous, nullptr, this, nullptr);
  // Replaced only after the disconnect above: applicableConf() resolves through these two members
  // and would otherwise return the new task's configuration, leaving the old one connected.
  mSession = session;
  mContainerId = containerId;
  // A tool is null when there was no widget builder to ask, hence the check before each use.
  GenericTools* tools[] = {mVisibilityTool, mColorTool, mBucketTool};
  // A null session means that no task is active: the tools leave the container and nothing further
  // is connected.
  if (!session) {
    if (mBucketTool) mBucketTool->setExportsModelId(nullptr, QByteArray());
    for (GenericTools* tool : tools)
      if (tool) mUi->toolContainer->unregisterTools(tool);
    return;
  }
  for (GenericTools* tool : tools)
    if (tool) mUi->toolContainer->registerTools(tool);
  if (ApplicableConf* conf = applicableConf()) {
    // The signal reports later changes only, so the icon is also refreshed once by hand.
    connect(conf, &ApplicableConf::applicableConfChanged, this,
            &DatapackageTaskWidget::updateConfButton);
    updateConfButton();
  }
  if (mVisibilityTool) mVisibilityTool->setActiveVisibility(session, containerId, visibilityId);
  if (mBucketTool) mBucketTool->setExportsModelId(session, containerId);
  if (mColorTool) mColorTool->setActiveColor(session, containerId, colorsId);
}

void DatapackageTaskWidget::updateConfButton() {
  const ApplicableConf* conf = applicableConf();
  if (!conf) return;
  // Only the icon changes; the button is not disabled here, so an empty configuration can still be
  // opened.
  mUi->confButton->setIcon(QIcon(conf->getApplicableConf().empty()
                                     ? QStringLiteral(":/icons/icons/applicableconf_disabled.png")
                                     : QStringLiteral(":/icons/icons/applicableconf.png")));
}

void DatapackageTaskWidget::on_confButton_clicked() {
  const ApplicableConf* conf = applicableConf();
  if (conf && mServices && mServices->mGuiServices)
    mServices->mGuiServices->execConfigurationSelector(conf->getContentId());
}

void DatapackageTaskWidget::on_exportAllButton_clicked() {
  if (!mServices || !mServices->mCommonServices) return;
  CommonServicesInterface* common = mServices->mCommonServices;
  // Tested before the target is asked for, so that a user without the right does not choose files
  // in vain.
  if (!common->canExport3D()) {
    if (mServices->mGuiServices)
      mServices->mGuiServices->showStatusMessage(
          QCoreApplication::translate("kvExportTabWidget",
                                      "Unauthorized operation: you cannot access this feature"),
          0);
    return;
  }
  // Without an account the dialog starts in the documents folder and no
  // folder is remembered.
  const ExportServicesInterface::ExportFileNames names =
      exporttarget::Ask(*mServices, DatapackageProfilModel::cProfilType);
  if (!names.isValid()) return;

  const ExportProfilManager* profiles = mServices->mExportServices->getExportProfilManager();
  // Casting null gives null, so the single test below covers a missing manager, no current profile
  // and a profile of another class.
  const auto* profile = dynamic_cast<const DatapackageProfilModel*>(
      profiles ? profiles->getCurrentProfilModel(DatapackageProfilModel::cProfilType) : nullptr);
  if (!profile) return;
  kal::kalActionManager* manager = common->getActionManager();
  auto* action = manager ? qobject_cast<DatapackageExportAction*>(
                               manager->getActionByName("DatapackageExportAction"))
                         : nullptr;
  if (!action) return;
  // trigger() carries no arguments, so the action must hold its data beforehand.
  action->setData(taskContainer(), names, *profile);
  action->trigger();
}

} // namespace kv::client
