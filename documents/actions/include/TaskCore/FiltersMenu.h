#pragma once

#include <TaskCore/TaskCoreExport.h>

#include <KalKernel/kalMenu.h>

#include <QByteArray>

#include <vector>

class QAction;

namespace kal {
class kalActionManager;
}

namespace kv::asset {
class Container;
}

namespace kv::client {

class CreateBoxFilterAction;
struct ServicesInterface;

/// The "Filters" sub-menu of the 3D view's context menu, registered as
/// "FiltersMenu": a box filter around the selection, then one filter per
/// quick-split attribute of the build's dictionary, preset with the picked
/// part's value. The identity card fills the per-pick values when the menu
/// emits synchronizeWithIdCard(); the menu then gives every action the
/// active object group as target. On a layer the filters exclude (box and
/// attribute values also inverted); elsewhere they are added.
///
/// Owns its box action and its attribute actions (registered nowhere: their
/// names repeat those of the plug-in's creation actions). The services
/// bundle and the action manager are not owned and must outlive the menu.
/// GUI thread only.
class TASKCORE_EXPORT FiltersMenu : public kal::kalMenu {
  Q_OBJECT

public:
  FiltersMenu(const ServicesInterface* services, kal::kalActionManager* manager);
  ~FiltersMenu() override;

  /// Appends one action per quick-split attribute of the dictionary, after
  /// one separator before the first; nothing without a dictionary.
  void configureWithDictionnary();
  /// Enables each attribute action that has a value for the pick, makes
  /// that value its default and `buildId` its build, then asks the identity
  /// card for the new pick.
  void configureFor3D(const QByteArray& buildId);
  void resetHas3DValue();
  /// Gives every action its target; the box action takes the selection as
  /// it is now.
  void setData(kv::asset::Container* container, const QByteArray& groupId,
               const QByteArray& buildId);

  CreateBoxFilterAction* getBoxAction() const { return mBoxAction; }
  const std::vector<QAction*>& getAttributesActions() const { return mAttributeActions; }
  std::vector<QAction*>& editAttributesActions() { return mAttributeActions; }

signals:
  /// Handled on the GUI thread: the properties are set when it returns.
  void synchronizeWithIdCard();

private:
  CreateBoxFilterAction* mBoxAction;
  std::vector<QAction*> mAttributeActions;
  const ServicesInterface* mServices;
  kal::kalActionManager* mManager;
};

} // namespace kv::client
