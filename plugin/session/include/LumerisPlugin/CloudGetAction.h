#pragma once

#include <LumerisPlugin/CommandAction.h>

#include <TaskCore/AssetDriver.h>
#include <TaskCore/PrivateContainer.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

namespace kv::client {

struct ServicesInterface;

/// "CloudGetAction": downloads the current stored version of the tasks set
/// by `setContainerIds` (each id once) through the asset driver. All found:
/// `getDone` with them; any failure: no signal, a toast that stays until
/// dismissed tells how many failed. The id list is used up by the trigger.
/// Does not wait for a busy driver (the request is refused and fails).
/// The services bundle and the driver are not owned. GUI thread only.
class LUMERISPLUGIN_EXPORT CloudGetAction : public CommandAction {
  Q_OBJECT
public:
  CloudGetAction(kal::kalActionManager* manager, ServicesInterface* services,
                 asset::AssetDriver* driver);

  /// Replaces the ids to download and empties the downloaded tasks.
  void setContainerIds(const QList<QByteArray>& ids);
  const QList<QByteArray>& getContainerIds() const { return mContainerIds; }

signals:
  void getDone(std::vector<kv::asset::PrivateContainer> pResults);
  void getFailed(QString pReason);

protected slots:
  virtual void onTriggered();

private:
  static void OnGetDone(asset::AssetDriver::tGetResults& results, void* action);
  void onGetDone(asset::AssetDriver::tGetResults& results);

  ServicesInterface* mServices;
  asset::AssetDriver* mAssetDriver;
  QList<QByteArray> mContainerIds;
  std::vector<asset::PrivateContainer> mResults;
};

} // namespace kv::client
