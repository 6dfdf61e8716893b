/*
 * Fills a menu with one box filter action and one action for each dictionary attribute marked as a
 * quick split helper. The dictionary step creates the attribute actions; the later calls only
 * change their properties and hand them their targets. Values travel through dynamic properties:
 * configureFor3D copies "3DValue" into "defaultValue", and setData passes "defaultValue" on, so
 * configureFor3D has to run first for a new value to reach the actions.
 */
#include <TaskCore/FiltersMenu.h>

#include <TaskCore/AttributesDictionnaryInterface.h>
#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/Container.h>
#include <TaskCore/FilterCreationActions.h>
#include <TaskCore/IdVectors.h>
#include <TaskCore/LayerModel.h>
#include <TaskCore/SelectionServicesInterface.h>
#include <TaskCore/ServicesInterface.h>

#include <QCoreApplication>

namespace kv::client {

FiltersMenu::FiltersMenu(const ServicesInterface* services, kal::kalActionManager* manager)
    : kalMenu(QStringLiteral("FiltersMenu"), QCoreApplication::translate("FiltersMenu", "Filters")),
      mBoxAction(new CreateBoxFilterAction(services, manager)), mServices(services),
      mManager(manager) {
  addAction(mBoxAction);
}

FiltersMenu::~FiltersMenu() {
  // The menu deletes its actions itself, and a deleted QAction takes itself off the widgets it was
  // added to.
  for (QAction* action : mAttributeActions) delete action;
  mAttributeActions.clear();
  delete mBoxAction;
}

// Appends without clearing what is there, so a second call would list the same attributes again.
void FiltersMenu::configureWithDictionnary() {
  CommonServicesInterface* common = mServices ? mServices->mCommonServices : nullptr;
  const AttributesDictionnaryInterface* dictionary =
      common ? common->getAttributesDictionnary() : nullptr;
  if (!dictionary) return;
  for (const AttributesDictionnaryInterface::AttributeInfo& info : dictionary->getDictionnary()) {
    if (!info.mIsQuickSplitHelper) continue;
    QAction* action = nullptr;
    // An attribute with no listed values gets a literal filter, one with values gets a choice
    // among them. For the name "zone", "LayerValue" is the text ":zone=" in the first case and the
    // one-element list holding "zone" in the second.
    if (info.mValues.isEmpty()) {
      action = new CreateLiteralFilterAction(mManager, info.mName);
      action->setProperty("LayerValue", QStringLiteral(":%1=").arg(info.mName));
    } else {
      action = new CreateAttributeValuesFilterAction(mManager, info.mName);
      action->setProperty("LayerValue", QVariantList{info.mName});
    }
    action->setText(info.mLabel);
    // Tested before the push below, so the separator comes once, ahead of the first attribute, and
    // not at all when none qualifies.
    if (mAttributeActions.empty()) addSeparator();
    addAction(action);
    mAttributeActions.push_back(action);
  }
}

void FiltersMenu::configureFor3D(const QByteArray& buildId) {
  for (QAction* action : mAttributeActions) {
    // An action whose "has3DValue" was never set gives an invalid variant, which reads as false
    // and disables it.
    action->setEnabled(action->property("has3DValue").toBool());
    action->setProperty("defaultValue", action->property("3DValue"));
    action->setProperty("buildId", buildId);
  }
  // Emitted after the loop, so that directly connected slots find all the actions updated.
  emit synchronizeWithIdCard();
}

void FiltersMenu::resetHas3DValue() {
  // Lowers the flag only: the enabled state and "defaultValue" stay as they are until
  // configureFor3D runs again.
  for (QAction* action : mAttributeActions) action->setProperty("has3DValue", false);
}

void FiltersMenu::setData(kv::asset::Container* container, const QByteArray& groupId,
                          const QByteArray& buildId) {
  std::vector<std::uint32_t> selected;
  SelectionServicesInterface* selection = mServices ? mServices->mSelectionServices : nullptr;
  // Only the ids of the build source are taken; without a selection service or a selection the
  // list stays empty.
  if (const kv::tGIIDVector* ids = selection ? selection->getSelection() : nullptr)
    selected.assign(ids->begin(kv::BuildSource), ids->end(kv::BuildSource));

  // Without a container there is no layer to exclude from.
  const bool layer = container && container->getContent<LayerModel>(groupId);
  const Filter::FilterOperator filterOperator = layer ? Filter::Exclusion : Filter::Union;

  mBoxAction->setData(container, groupId, filterOperator, selected, buildId, layer);
  for (QAction* action : mAttributeActions) {
    if (auto* literal = qobject_cast<CreateLiteralFilterAction*>(action))
      literal->setData(container, groupId, filterOperator, literal->property("defaultValue"),
                       buildId, false);
    else if (auto* values = qobject_cast<CreateAttributeValuesFilterAction*>(action))
      values->setData(container, groupId, Filter::FilterId::null, filterOperator,
                      values->property("defaultValue").toList(), buildId, layer);
  }
}

} // namespace kv::client
