#pragma once

#include <TaskCore/TaskCoreExport.h>

#include <Qt>

class QWidget;

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

class ExportProfilModelInterface;
class ExportServicesInterface;
class ExportSettingsTabInterface;

/// Makes the profiles of one kind and their settings page. Owned by the
/// profile manager once handed over; GUI thread.
class TASKCORE_EXPORT ExportProfilBuilder {
public:
  virtual ~ExportProfilBuilder();
  /// A new page, owned by its Qt parent.
  virtual ExportSettingsTabInterface* createSettingsTab(kal::qzDMIApplication* application,
                                                        ExportServicesInterface* exportServices,
                                                        QWidget* parent,
                                                        Qt::WindowFlags flags) = 0;
  /// A new default profile of the builder's kind, owned by the caller.
  virtual ExportProfilModelInterface* createProfilModel() = 0;
};

} // namespace kv::client
