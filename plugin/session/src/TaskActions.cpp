/*
 * Gives commands their fixed texts: the constructors hand the CommandAction base a name, a label,
 * the action manager and, in some cases, an icon, and do nothing else. Those built from the
 * application reach the manager through ManagerOf, while the others receive it directly.
 */
#include <LumerisPlugin/TaskActions.h>

namespace kv::client {

// The first string repeats the class name letter for letter, so a rename of the class has to
// consider both.
DeteteTaskAction::DeteteTaskAction(kal::qzDMIApplication* application)
    : CommandAction("DeteteTaskAction", "Delete task from session", ManagerOf(application)) {}

ResetConsultationTaskAction::ResetConsultationTaskAction(kal::qzDMIApplication* application)
    : CommandAction("ResetConsultationTaskAction", "Reset", ManagerOf(application)) {}

ShowSessionAction::ShowSessionAction(kal::qzDMIApplication* application)
    : CommandAction("ShowSessionAction", "Tasks manager", ManagerOf(application)) {}

// The services pointer is unnamed and never read, so its value has no effect here. An icon path
// starting with ":/" is looked up in the Qt resources, not on disk.
ExportTasksAction::ExportTasksAction(ServicesInterface*, kal::qzDMIApplication* application)
    : CommandAction("ExportTasksAction", "Export task", ManagerOf(application), ":/icons/icons/export.png") {}

ImportTasksAction::ImportTasksAction(ServicesInterface*, kal::qzDMIApplication* application)
    : CommandAction("ImportTasksAction", "Import task", ManagerOf(application), ":/icons/icons/download_file.png") {}

CloneTasksAction::CloneTasksAction(ServicesInterface*, kal::qzDMIApplication* application)
    : CommandAction("CloneTasksAction", "Clone task", ManagerOf(application), ":/icons/icons/copy.png") {}

// Only the manager is used; the application, services and driver are accepted but not read.
SyncAction::SyncAction(kal::kalActionManager* manager, kal::qzDMIApplication*, ServicesInterface*,
                       asset::AssetDriver*)
    : CommandAction("SyncAction", "Synchronize content property", manager) {}

CloudSearchAction::CloudSearchAction(kal::kalActionManager* manager, ServicesInterface*, asset::AssetDriver*)
    : CommandAction("CloudSearchAction", "Search in the 3davavi cloud", manager) {}

CloudGetAction::CloudGetAction(kal::kalActionManager* manager, ServicesInterface*, asset::AssetDriver*)
    : CommandAction("CloudGetAction", "Get content from the 3davavi cloud", manager) {}

AggregationAction::AggregationAction(kal::kalActionManager* manager, ServicesInterface*, asset::AssetDriver*)
    : CommandAction("AggregationAction", "Aggregate terms from 3davavi cloud", manager) {}

} // namespace kv::client
