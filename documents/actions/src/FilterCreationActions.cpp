#include <TaskCore/FilterCreationActions.h>

#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/Container.h>
#include <TaskCore/FilterCommands.h>
#include <TaskCore/FilterEditActions.h>
#include <TaskCore/ServicesInterface.h>

#include <KalKernel/kalActionManager.h>

#include "FilterTreeLookup.h"

#include <QCoreApplication>
#include <QStringList>

#include <list>

namespace kv::client {

namespace {

QString Tr(const char* context, const char* text) {
  return QCoreApplication::translate(context, text);
}

/// The list followed by the items it does not hold yet, each once, in
/// first-seen order.
QStringList MergedWithoutRepeats(const QStringList& first, const QStringList& second) {
  QStringList merged;
  for (const QStringList* list : {&first, &second})
    for (const QString& value : *list)
      if (!merged.contains(value)) merged.append(value);
  return merged;
}

} // namespace

// --- FilterCreationAction -----------------------------------------------------

FilterCreationAction::FilterCreationAction(const char* name, const QString& text,
                                           kal::kalActionManager* manager)
    : kalAction(QString::fromLatin1(name), text, manager) {
  connect(this, &QAction::triggered, this, &FilterCreationAction::onTriggered);
}

FilterCreationAction::~FilterCreationAction() = default;

void FilterCreationAction::setTarget(kv::asset::Container* container, const QByteArray& groupId,
                                     Filter::FilterOperator filterOperator,
                                     const QByteArray& buildId, bool inverted,
                                     const Filter::FilterId& parentId) {
  mContainer = container;
  mGroupId = groupId;
  mOperator = filterOperator;
  mBuildId = buildId;
  mInverted = inverted;
  mParentId = parentId;
}

ObjectGroupModel* FilterCreationAction::findObjectGroup() const {
  return impl::FindObjectGroup(mContainer.data(), mGroupId);
}

std::string FilterCreationAction::dataBuild() const { return std::string(mBuildId.constData()); }

void FilterCreationAction::pushCreate(const char* context, const char* undoText,
                                      Filter::FilterType type, const QVariant& data,
                                      bool inverted, const Filter::FilterId& parentId) {
  kal::kalActionManager* manager = getActionManager();
  if (!manager) return;
  Filter::FilterDescriptor descriptor;
  descriptor.mType = type;
  descriptor.setFilterData(data, dataBuild());
  descriptor.mOperator = mOperator;
  descriptor.mInverted = inverted;
  manager->pushCommand(new CreateRemoveFilterCommand(Tr(context, undoText), mContainer.data(),
                                                     mGroupId, descriptor, false, -1, parentId),
                       true);
}

void FilterCreationAction::extendFilter(const Filter::FilterDescriptor& descriptor) {
  kal::kalActionManager* manager = getActionManager();
  if (!manager) return;
  if (auto* update = qobject_cast<UpdateFilterAction*>(
          manager->getActionByName(QStringLiteral("UpdateFilterAction")))) {
    update->setData(mContainer.data(), mGroupId, descriptor);
    update->trigger();
    return;
  }
  // No registered update action (a tool without the plug-in's set): the
  // same one command it would push.
  manager->pushCommand(new UpdateFilterCommand(Tr("UpdateFilterCommand", "Update filter"),
                                               mContainer.data(), mGroupId, descriptor),
                       true);
}

// --- CreateLiteralFilterAction ------------------------------------------------

CreateLiteralFilterAction::CreateLiteralFilterAction(kal::kalActionManager* manager,
                                                     const QString& attributeDbName)
    : FilterCreationAction("CreateLiteralFilterAction",
                           Tr("CreateLiteralFilterAction", "Literal"), manager),
      mAttributeDbName(attributeDbName) {}

CreateLiteralFilterAction::~CreateLiteralFilterAction() = default;

void CreateLiteralFilterAction::setData(kv::asset::Container* container, const QByteArray& groupId,
                                        Filter::FilterOperator filterOperator,
                                        const QVariant& value, const QByteArray& buildId,
                                        bool inverted) {
  setTarget(container, groupId, filterOperator, buildId, inverted, Filter::FilterId::null);
  mDefaultValue = value;
}

void CreateLiteralFilterAction::onTriggered() {
  pushCreate("CreateLiteralFilterAction", "Create Literal filter",
             {Filter::LiteralFilter, Filter::GenericSet}, mDefaultValue, isInverted(),
             Filter::FilterId::null);
}

// --- CreateAttributeValuesFilterAction ----------------------------------------

CreateAttributeValuesFilterAction::CreateAttributeValuesFilterAction(
    kal::kalActionManager* manager, const QString& attributeDbName)
    : FilterCreationAction("CreateAttributeValuesFilterAction",
                           Tr("CreateAttributeValuesFilterAction", "Attribute values"), manager),
      mAttributeDbName(attributeDbName) {}

CreateAttributeValuesFilterAction::~CreateAttributeValuesFilterAction() = default;

void CreateAttributeValuesFilterAction::setData(kv::asset::Container* container,
                                                const QByteArray& groupId,
                                                const Filter::FilterId& parentId,
                                                Filter::FilterOperator filterOperator,
                                                const QVariantList& values,
                                                const QByteArray& buildId, bool inverted) {
  setTarget(container, groupId, filterOperator, buildId, inverted, parentId);
  mDefaultValue = values;
}

bool CreateAttributeValuesFilterAction::extendMatchingFilter() {
  FilterSet* root = impl::RootFilterSet(findObjectGroup());
  if (!root || mDefaultValue.isEmpty()) return false;
  const QVariant name = mDefaultValue.first().toString();
  // A copy: the update below changes the tree the list belongs to.
  const std::list<Filter*> filters = root->getFilters();
  for (const Filter* filter : filters) {
    if (filter->getFilterType().mType != Filter::AttributeValuesFilter) continue;
    QVariantList data = filter->getFilterData().toList();
    if (data.isEmpty() || data.first() != name || filter->isInverted() != isInverted()) continue;
    // The values go onto the filter's list; the action's own list stays as
    // it was given, so a second trigger finds the same attribute name.
    data.append(mDefaultValue.mid(1));
    Filter::FilterDescriptor descriptor = filter->getFilterDescriptor();
    descriptor.setFilterData(data, dataBuild());
    extendFilter(descriptor);
    return true;
  }
  return false;
}

void CreateAttributeValuesFilterAction::onTriggered() {
  if (extendMatchingFilter()) return;
  pushCreate("CreateAttributeValuesFilterAction", "Create Attribute values filter",
             {Filter::SetFilter, Filter::AttributeValuesSet}, mDefaultValue, isInverted(),
             getParentId());
}

// --- CreateDynamicAttributeValuesFilterAction ---------------------------------

CreateDynamicAttributeValuesFilterAction::CreateDynamicAttributeValuesFilterAction(
    kal::kalActionManager* manager)
    : FilterCreationAction("CreateDynamicAttributeValuesFilterAction",
                           Tr("CreateDynamicAttributeValuesFilterAction",
                              "Dynamic Attribute values"),
                           manager) {}

CreateDynamicAttributeValuesFilterAction::~CreateDynamicAttributeValuesFilterAction() = default;

void CreateDynamicAttributeValuesFilterAction::setData(
    kv::asset::Container* container, const QByteArray& groupId, const Filter::FilterId& parentId,
    Filter::FilterOperator filterOperator, const QVariant& value, const QByteArray& buildId,
    bool inverted, bool merge) {
  setTarget(container, groupId, filterOperator, buildId, inverted, parentId);
  mDefaultValue = value;
  mMerge = merge;
}

bool CreateDynamicAttributeValuesFilterAction::mergeIntoMatchingFilter() {
  using Helper = Filter::DynamicAttrFilterHelper;
  FilterSet* root = impl::RootFilterSet(findObjectGroup());
  if (!root) return false;
  const QString name = Helper::GetAttributeName(mDefaultValue);
  const QStringList added = Helper::GetOrderedValues(mDefaultValue);
  const std::list<Filter*> filters = root->getFilters();
  for (const Filter* filter : filters) {
    if (filter->getFilterType().mType != Filter::DynamicAttributeValuesFilter) continue;
    const QVariant& data = filter->getFilterData();
    if (Helper::GetAttributeName(data) != name || filter->isInverted() != isInverted()) continue;
    const QVariantMap merged = Helper::CreateDynamicVariant(
        name, MergedWithoutRepeats(Helper::GetOrderedValues(data), added),
        MergedWithoutRepeats(Helper::GetExactTextValues(data), added),
        Helper::GetFullTextSeachValues(data));
    Filter::FilterDescriptor descriptor = filter->getFilterDescriptor();
    descriptor.setFilterData(merged, dataBuild());
    extendFilter(descriptor);
    return true;
  }
  return false;
}

void CreateDynamicAttributeValuesFilterAction::onTriggered() {
  if (mMerge && mergeIntoMatchingFilter()) return;
  pushCreate("CreateDynamicAttributeValuesFilterAction", "Create Dynamic Attribute values filter",
             {Filter::DynamicAttributeValuesFilter, Filter::GenericSet}, mDefaultValue,
             isInverted(), getParentId());
}

// --- Range, boolean and has-field ---------------------------------------------

ValuesFilterCreationAction::ValuesFilterCreationAction(const char* name, const QString& text,
                                                       kal::kalActionManager* manager)
    : FilterCreationAction(name, text, manager) {}

ValuesFilterCreationAction::~ValuesFilterCreationAction() = default;

void ValuesFilterCreationAction::setData(kv::asset::Container* container,
                                         const QByteArray& groupId,
                                         const Filter::FilterId& parentId,
                                         Filter::FilterOperator filterOperator,
                                         const QVariantList& values, const QByteArray& buildId,
                                         bool inverted) {
  setTarget(container, groupId, filterOperator, buildId, inverted, parentId);
  mFilterData = QVariant(values);
}

void ValuesFilterCreationAction::pushValuesFilter(const char* context, const char* undoText,
                                                  Filter::FilterTypeValue type) {
  pushCreate(context, undoText, {type, Filter::GenericSet}, mFilterData, isInverted(),
             getParentId());
}

CreateRangeFilterAction::CreateRangeFilterAction(kal::kalActionManager* manager)
    : ValuesFilterCreationAction("CreateRangeFilterAction",
                                 Tr("CreateRangeFilterAction", "Range"), manager) {}
CreateRangeFilterAction::~CreateRangeFilterAction() = default;
void CreateRangeFilterAction::onTriggered() {
  pushValuesFilter("CreateRangeFilterAction", "Create Range filter", Filter::RangeFilter);
}

CreateBooleanFilterAction::CreateBooleanFilterAction(kal::kalActionManager* manager)
    : ValuesFilterCreationAction("CreateBooleanFilterAction",
                                 Tr("CreateBooleanFilterAction", "Boolean"), manager) {}
CreateBooleanFilterAction::~CreateBooleanFilterAction() = default;
void CreateBooleanFilterAction::onTriggered() {
  pushValuesFilter("CreateBooleanFilterAction", "Create boolean filter", Filter::BooleanFilter);
}

CreateHasFieldFilterAction::CreateHasFieldFilterAction(kal::kalActionManager* manager)
    : ValuesFilterCreationAction("CreateHasFieldFilterAction",
                                 Tr("CreateHasFieldFilterAction", "HasField"), manager) {}
CreateHasFieldFilterAction::~CreateHasFieldFilterAction() = default;
void CreateHasFieldFilterAction::onTriggered() {
  pushValuesFilter("CreateHasFieldFilterAction", "Create has field filter",
                   Filter::HasFieldFilter);
}

// --- All part instances and meta-block ----------------------------------------

RootFilterCreationAction::~RootFilterCreationAction() = default;

void RootFilterCreationAction::setData(kv::asset::Container* container, const QByteArray& groupId,
                                       Filter::FilterOperator filterOperator,
                                       const QByteArray& buildId, bool inverted) {
  setTarget(container, groupId, filterOperator, buildId, inverted, Filter::FilterId::null);
}

CreateAllPartInstancesFilterAction::CreateAllPartInstancesFilterAction(
    kal::kalActionManager* manager)
    : RootFilterCreationAction("CreateAllPartInstancesFilterAction",
                               Tr("CreateAllPartInstancesFilterAction", "All Instances"), manager) {}

CreateAllPartInstancesFilterAction::~CreateAllPartInstancesFilterAction() = default;

void CreateAllPartInstancesFilterAction::onTriggered() {
  pushCreate("CreateAllPartInstancesFilterAction", "Create All Part Instances filter",
             {Filter::AllPartInstancesFilter, Filter::GenericSet}, QVariant(true), isInverted(),
             Filter::FilterId::null);
}

CreateMetaBlockFilterAction::CreateMetaBlockFilterAction(kal::kalActionManager* manager)
    : RootFilterCreationAction("CreateMetaBlockFilterAction",
                               Tr("CreateMetaBlockFilterAction", "Metablock filter"), manager) {}

CreateMetaBlockFilterAction::~CreateMetaBlockFilterAction() = default;

void CreateMetaBlockFilterAction::onTriggered() {
  pushCreate("CreateMetaBlockFilterAction", "Create Metablock filter",
             {Filter::SetFilter, Filter::MetaBlockSet}, QVariant(QVariantList()), isInverted(),
             Filter::FilterId::null);
}

// --- CreateBoxFilterAction ----------------------------------------------------

CreateBoxFilterAction::CreateBoxFilterAction(const ServicesInterface* services,
                                             kal::kalActionManager* manager)
    : FilterCreationAction("CreateBoxFilterAction", Tr("CreateBoxFilterAction", "Boxing 3D"),
                           manager),
      mServices(services) {}

CreateBoxFilterAction::~CreateBoxFilterAction() = default;

void CreateBoxFilterAction::setData(kv::asset::Container* container, const QByteArray& groupId,
                                    Filter::FilterOperator filterOperator,
                                    const std::vector<std::uint32_t>& ids,
                                    const QByteArray& buildId, bool inverted) {
  setTarget(container, groupId, filterOperator, buildId, inverted, Filter::FilterId::null);
  mIds = ids;
}

void CreateBoxFilterAction::onTriggered() {
  QVariant data;
  CommonServicesInterface* common = mServices ? mServices->mCommonServices : nullptr;
  if (!mIds.empty() && common)
    data = common->getBoundingBoxFilterData(std::vector<unsigned int>(mIds.begin(), mIds.end()),
                                            QVariant());
  pushCreate("CreateBoxFilterAction", "Create 3D Box filter", {Filter::BoxFilter, Filter::GenericSet},
             data, isInverted(), Filter::FilterId::null);
}

// --- CreatePartInstancesListFilterAction --------------------------------------

CreatePartInstancesListFilterAction::CreatePartInstancesListFilterAction(
    kal::kalActionManager* manager)
    : FilterCreationAction("CreatePartInstancesListFilterAction",
                           Tr("CreatePartInstancesListFilterAction", "Instances"), manager) {}

CreatePartInstancesListFilterAction::~CreatePartInstancesListFilterAction() = default;

void CreatePartInstancesListFilterAction::setData(kv::asset::Container* container,
                                                  const QByteArray& groupId,
                                                  Filter::FilterOperator filterOperator,
                                                  const kv::tPIIDVector& ids,
                                                  const QByteArray& buildId) {
  setTarget(container, groupId, filterOperator, buildId, false, Filter::FilterId::null);
  mIds = ids;
}

void CreatePartInstancesListFilterAction::onTriggered() {
  // Only the build source is stored: the other sources have no meaning in
  // a document.
  QVariant data;
  if (!mIds.empty(kv::BuildSource)) {
    QVariantList values;
    values.reserve(int(mIds.size(kv::BuildSource)));
    for (std::uint32_t id : mIds.getList(kv::BuildSource)) values.append(QVariant(uint(id)));
    data = values;
  }
  pushCreate("CreatePartInstancesListFilterAction", "Create Part Instances List filter",
             {Filter::PartInstancesListFilter, Filter::GenericSet}, data, false,
             Filter::FilterId::null);
}

} // namespace kv::client
