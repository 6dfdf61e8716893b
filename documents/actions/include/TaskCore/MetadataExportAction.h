#pragma once

#include <TaskCore/TaskCoreExport.h>

#include <KalKernel/kalAction.h>

#include <QPointer>

namespace kv::client {

class ObjectGroupModel;
struct ServicesInterface;

/// "MetadataExportAction" ("Export metadata"): exports the metadata of the
/// group given by setData (what is visible without a group) with the export
/// services' current metadata profile; nothing happens without one. The
/// group is watched, not owned: a group destroyed before the trigger counts
/// as none. The services are not owned. GUI thread only.
class TASKCORE_EXPORT MetadataExportAction : public kal::kalAction {
  Q_OBJECT
public:
  MetadataExportAction(ServicesInterface* services, kal::kalActionManager* manager);
  ~MetadataExportAction() override;

  void setData(const ObjectGroupModel* group);

protected slots:
  void onTriggered();

private:
  ServicesInterface* mServices;
  QPointer<const ObjectGroupModel> mGroup;
};

} // namespace kv::client
