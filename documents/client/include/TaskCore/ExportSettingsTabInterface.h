#pragma once

#include <TaskCore/TaskCoreExport.h>

#include <QWidget>

#include <vector>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

class ExportProfilModelInterface;
class ExportServicesInterface;

/// A page of the export settings dialog, showing the profiles of one kind.
/// The profiles belong to the profile manager; a page that removes one
/// through the manager destroys it and drops it from its list. GUI thread.
class TASKCORE_EXPORT ExportSettingsTabInterface : public QWidget {
  Q_OBJECT

public:
  ExportSettingsTabInterface(kal::qzDMIApplication* application,
                             ExportServicesInterface* exportServices, QWidget* parent,
                             Qt::WindowFlags flags);
  ~ExportSettingsTabInterface() override;

  /// Adds a profile of the page's own kind to its list; others are ignored.
  virtual void appendProfilModel(ExportProfilModelInterface* profile) = 0;
  /// Writes the edited values into the chosen profile unless it is
  /// read-only, then makes it current through the manager.
  virtual void applyModification() = 0;
  /// The translated caption of the page's tab.
  virtual QString getTabButtonName() const = 0;
  /// Forgets every profile of the page (they stay the manager's), before
  /// they are offered again.
  virtual void clearProfilModels();

signals:
  void stateChanged();

protected:
  kal::qzDMIApplication* mApplication;
  ExportServicesInterface* mExportServices;
  std::vector<ExportProfilModelInterface*> mProfilModels;
};

} // namespace kv::client
