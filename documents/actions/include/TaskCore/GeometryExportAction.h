#pragma once

#include <TaskCore/ExportServicesInterface.h>
#include <TaskCore/TaskCoreExport.h>

#include <KalKernel/kalAction.h>

#include <vector>

namespace kv::client {

struct ServicesInterface;

/// "GeometryExportAction" ("Export geometry"): exports the items given by
/// setData with the export services' current geometric profile. Nothing
/// happens without export services, items or a current profile. The
/// services are not owned; the items' groups must outlive the trigger.
/// GUI thread only.
class TASKCORE_EXPORT GeometryExportAction : public kal::kalAction {
  Q_OBJECT
public:
  GeometryExportAction(ServicesInterface* services, kal::kalActionManager* manager);
  ~GeometryExportAction() override;

  void setData(const std::vector<ExportServicesInterface::tExportItem>& items, bool flag);

protected slots:
  void onTriggered();

private:
  ServicesInterface* mServices;
  std::vector<ExportServicesInterface::tExportItem> mItems;
  bool mFlag = false;
};

} // namespace kv::client
