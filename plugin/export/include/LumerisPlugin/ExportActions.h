#pragma once

#include <LumerisPlugin/CommandAction.h>

#include <TaskCore/ExportServicesInterface.h>

#include <QByteArray>

#include <vector>

class QAction;
class QMenu;

namespace kv::asset {
class ContainerInterface;
}

namespace kv::client {

/// "quickexportaction", "Quick export": a menu at the mouse pointer with the
/// exports that need no set-up, each with the current profile of its kind:
/// the screenshot of the view, and the geometry and metadata of the
/// selection, or of what is visible when nothing is selected (one item per
/// layer of the active visibility, or the visibility context when it has
/// none). The export services do the work and ask for the file names.
/// The application (may be null) is not owned. GUI thread only.
class LUMERISPLUGIN_EXPORT QuickExportAction : public CommandAction {
  Q_OBJECT
public:
  explicit QuickExportAction(kal::qzDMIApplication* application);
  ~QuickExportAction() override;

  /// What is exported without selection: one item per layer id of the
  /// visibility `visibilityId` of the container whose content is a layer,
  /// in list order (other ids skipped); one empty item when none results.
  static std::vector<ExportServicesInterface::tExportItem>
  VisibleItems(const kv::asset::ContainerInterface& container, const QByteArray& visibilityId);

protected slots:
  void onTriggered();

protected:
  /// Shows the menu modally at the mouse pointer; the chosen entry, or
  /// null when it was closed without a choice.
  virtual QAction* chooseEntry(QMenu& menu);
  /// The plug-in's export services; null without them.
  virtual ExportServicesInterface* exportServices() const;

private:
  kal::qzDMIApplication* mApplication;
};

} // namespace kv::client
