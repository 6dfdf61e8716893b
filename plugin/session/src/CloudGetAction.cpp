/*
 * Fetches a list of containers from the asset driver and hands them on by signal. A caller sets
 * the ids, then triggers the action; the driver answers through a static callback, which passes
 * the results to the instance that asked. mResults gathers the containers that arrived, and
 * getDone goes out when no result reported a failure.
 */
#include <LumerisPlugin/CloudGetAction.h>

#include <TaskCore/GuiServicesInterface.h>
#include <TaskCore/ServicesInterface.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <QCoreApplication>

#include <sstream>

namespace kv::client {

namespace {

QString translated(const char* text) { return QCoreApplication::translate("CloudGetAction", text); }

} // namespace

CloudGetAction::CloudGetAction(kal::kalActionManager* manager, ServicesInterface* services,
                               asset::AssetDriver* driver)
    : CommandAction("CloudGetAction", "Get content from the 3davavi cloud", manager),
      mServices(services), mAssetDriver(driver) {
  connect(this, &QAction::triggered, this, &CloudGetAction::onTriggered);
}

void CloudGetAction::setContainerIds(const QList<QByteArray>& ids) {
  mContainerIds = ids;
  mResults.clear();
}

void CloudGetAction::onTriggered() {
  mResults.clear();
  if (!mAssetDriver) {
    emit getFailed(translated("Missing asset driver"));
    return;
  }
  if (mContainerIds.isEmpty()) {
    emit getFailed(translated("Internal error"));
    return;
  }
  asset::AssetDriver::tGetRequests requests;
  for (const QByteArray& id : mContainerIds) requests.emplace(id, std::vector<QByteArray>());
  // The ids serve one trigger: without a new setContainerIds() call, the next one ends in the
  // empty-list branch above.
  mContainerIds.clear();
  if (!mAssetDriver->getContainers(requests, asset::AssetDriver::GB_ListedRevisions,
                                   &CloudGetAction::OnGetDone, this, false))
    emit getFailed(translated("Cannot request containers from couch"));
}

void CloudGetAction::OnGetDone(asset::AssetDriver::tGetResults& results, void* action) {
  static_cast<CloudGetAction*>(action)->onGetDone(results);
}

void CloudGetAction::onGetDone(asset::AssetDriver::tGetResults& results) {
  int failures = 0;
  for (auto& [id, list] : results) {
    // An id that came back with no entry counts neither as a result nor as a failure.
    if (list.empty()) continue;
    // Where an id has several entries, the first one decides.
    asset::AssetDriver::tGetResult& result = list.front();
    if (result.mStatus.mType != asset::AssetDriver::RRST_Ok) {
      std::ostringstream text;
      text << "Fail to retrieve task (id:" << id.toStdString() << "): " << result.mStatus;
      qz::qzLogObject(qz::WARNING, "asset", qz::qzLog::editPtr()) << text.str();
      ++failures;
      continue;
    }
    mResults.push_back(std::move(result.mContainer));
  }
  if (failures == 0) {
    emit getDone(mResults);
    return;
  }
  // One failure reads "1 task", three read "3 tasks"; without GUI services, the log entries above
  // are the trace left.
  if (GuiServicesInterface* gui = mServices ? mServices->mGuiServices : nullptr)
    gui->showStatusMessage(translated("Unable to download %1 task%2 (see log for more explanation)")
                               .arg(failures)
                               .arg(failures == 1 ? QString() : QStringLiteral("s")),
                           0);
}

} // namespace kv::client
