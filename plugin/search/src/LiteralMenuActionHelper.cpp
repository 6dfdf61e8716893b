/*
 * Offers menu entries that turn a literal, an attribute with its value, into a filter of the
 * active object group, and creates or widens that filter when an entry is triggered.
 * addMenuActions() must run first: it remembers the group and the entries, which
 * onActionTriggered() compares with the triggered action. The value's type then selects the
 * registered action that does the work. The plug-in's objects are looked up on each use rather
 * than kept, and when one is missing the operation ends without a filter.
 */
#include <LumerisPlugin/LiteralMenuActionHelper.h>

#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/LiteralFilterValues.h>
#include <LumerisPlugin/Session.h>

#include "PluginLog.h"

#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMIApplication.h>
#include <LiveGenCore/ofBuildProperties.h>
#include <TaskCore/AttributesDictionnaryInterface.h>
#include <TaskCore/Container.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/FilterCreationActions.h>
#include <TaskCore/FilterEditActions.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/LayerModel.h>
#include <TaskCore/ObjectGroupModel.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QMenu>

#include <list>

namespace kv::client {

namespace {

constexpr int cEntryWidth = 350;

// The type codes the switch in onActionTriggered() handles. mType is also cast to
// qz::qzVariant::Type there, so these numbers have to agree with that enumeration.
enum : int { cInteger = 1, cReal = 2, cString = 3, cBool = 4, cDateTime = 14 };

LiteralMenuActionHelper::Neighbours PluginNeighbours(kal::qzDMIApplication* application) {
  LiteralMenuActionHelper::Neighbours neighbours;
  // The result may be partly filled: without the common services the context, session and action
  // manager are still set, but there is no dictionary and the build id stays empty.
  KevranePlugin* plugin = KevranePlugin::FromApplication(application);
  if (!plugin) return neighbours;
  neighbours.context = plugin->editContext();
  neighbours.session = plugin->editSession();
  neighbours.actions = application->getActionManager();
  if (CommonServices* services = plugin->editCommonServices()) {
    neighbours.dictionary = services->getAttributesDictionnary();
    if (const of::ofBuildProperties* build = services->getBuildProperties())
      neighbours.buildId = QByteArray::fromStdString(build->getBuildId());
  }
  return neighbours;
}

/// The registered action of that name when it is of class `T`.
template <class T> T* Registered(kal::kalActionManager& actions, const char* name) {
  // Gives null both for an unknown name and for an action of another class; the callers then
  // create or change nothing.
  return qobject_cast<T*>(actions.getActionByName(name));
}

QStringList Texts(const QVariantList& values) {
  QStringList texts;
  texts.reserve(values.size());
  for (const QVariant& value : values) texts.append(value.toString());
  return texts;
}

} // namespace

// Only the application pointer is captured here. The plug-in is looked up when an entry is built
// or triggered, so the application must still exist then.
LiteralMenuActionHelper::LiteralMenuActionHelper(kal::qzDMIApplication* application,
                                                 const QString& label, const QString& attributeName,
                                                 const QString& dictionaryName,
                                                 const QString& valueText, const QVariant& value,
                                                 int type, const QStringList& dateTimeFormats)
    : mLabel(label), mAttributeName(attributeName), mDictionaryName(dictionaryName),
      mValueText(valueText), mValue(value), mType(type), mDateTimeFormats(dateTimeFormats),
      mNeighbours([application] { return PluginNeighbours(application); }) {}

void LiteralMenuActionHelper::setNeighbours(tNeighbours neighbours) {
  mNeighbours = std::move(neighbours);
}

LiteralMenuActionHelper::Neighbours LiteralMenuActionHelper::neighbours() const {
  // An empty function counts as having no neighbours, so no container is found and no entry is
  // offered.
  return mNeighbours ? mNeighbours() : Neighbours();
}

kv::asset::Container* LiteralMenuActionHelper::getActiveTaskContainer() const {
  const Neighbours neighbours = this->neighbours();
  if (!neighbours.context || !neighbours.session) return nullptr;
  const QByteArray& taskId = neighbours.context->getActiveTaskId();
  // The session looks in the user's tasks, then in the consultation task's
  // own session.
  return taskId.isEmpty() ? nullptr : neighbours.session->getContainer(taskId);
}

ObjectGroupModel* LiteralMenuActionHelper::findObjectGroup(kv::asset::Container* container) const {
  if (!container || mObjectGroupId.isEmpty()) return nullptr;
  // Looks up the group the menu was built for, not the one active now. If another group became
  // active while the menu was open, the filter still goes to the first.
  return container->getContent<ObjectGroupModel>(mObjectGroupId);
}

QAction* LiteralMenuActionHelper::addEntry(QMenu* menu, const char* text) {
  // The context must be the one given to QT_TRANSLATE_NOOP in addMenuActions(), or the translation
  // is not found. A label "R&D" makes "Keep R&D", stored as "Keep R&&D" and drawn by the menu with
  // one ampersand.
  const QString full = QCoreApplication::translate("SearchResultItem", text).arg(mLabel);
  QString shown = QFontMetrics(QApplication::font()).elidedText(full, Qt::ElideRight, cEntryWidth);
  // The label is the user's text: its ampersands are shown, not taken as
  // the entry's shortcut letter. Escaped after the elision, which would
  // otherwise cut between the two characters of one.
  shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
  // The menu is the parent and deletes the entry with itself.
  auto* action = new QAction(shown, menu);
  menu->addAction(action);
  return action;
}

bool LiteralMenuActionHelper::addMenuActions(QMenu* menu, bool withSeparator) {
  // Entries of an earlier call were for the group active then.
  mObjectGroupId.clear();
  mKeepAction.clear();
  mDiscardAction.clear();
  mAddAction.clear();
  kv::asset::Container* container = getActiveTaskContainer();
  if (!menu || !container || mAttributeName.isEmpty()) return false;
  // The context is used without a test because a container was found, which takes a context. This
  // relies on the neighbours function giving the same one on both calls.
  mObjectGroupId = neighbours().context->getActiveObjectGroupId();
  // An id the task does not hold offers nothing: there would be no group
  // to put the filter in.
  const ObjectGroupModel* group = findObjectGroup(container);
  if (!group) return false;
  if (withSeparator) menu->addSeparator();
  // A layer narrows what it shows, so it gets Keep and Discard; other groups collect objects and
  // get Add.
  if (group->getTypeName() == LayerModel::sLayerModelTypeName) {
    mKeepAction = addEntry(menu, QT_TRANSLATE_NOOP("SearchResultItem", "Keep %1"));
    mDiscardAction = addEntry(menu, QT_TRANSLATE_NOOP("SearchResultItem", "Discard %1"));
  } else {
    mAddAction = addEntry(menu, QT_TRANSLATE_NOOP("SearchResultItem", "Add %1"));
  }
  return mKeepAction || mDiscardAction || mAddAction;
}

QVariant LiteralMenuActionHelper::parseDateTime(const QVariant& value) const {
  // Whole seconds since the epoch in UTC, or an invalid variant when neither the formats nor the
  // ISO form can read the text.
  return LiteralFilterValues::ParseDateTime(value, mDateTimeFormats);
}

void LiteralMenuActionHelper::onActionTriggered(QAction* action) {
  if (!action) return;
  Entry entry;
  if (action == mKeepAction)
    entry = Entry::Keep;
  else if (action == mDiscardAction)
    entry = Entry::Discard;
  else if (action == mAddAction)
    entry = Entry::Add;
  else
    return;
  // Looked up again, as the active task or its group may have changed since the menu was built.
  // When the task no longer holds the group, nothing happens.
  kv::asset::Container* container = getActiveTaskContainer();
  ObjectGroupModel* group = findObjectGroup(container);
  const Neighbours neighbours = this->neighbours();
  if (!group || !neighbours.actions) return;
  kal::kalActionManager& actions = *neighbours.actions;

  // Keep is an inverted exclusion: among the values A, B and C, "Keep A" excludes all that is not
  // A, while "Discard A" excludes A itself. Add unites the matches with the group.
  const Filter::FilterOperator filterOperator =
      entry == Entry::Add ? Filter::Union : Filter::Exclusion;
  const bool inverted = entry == Entry::Keep;
  const QByteArray& buildId = neighbours.buildId;

  // With neither a dictionary name nor a value there is only the attribute name to filter on. This
  // case comes before the dictionary test because it needs no dictionary.
  if (mDictionaryName.isEmpty() && mValueText.isEmpty()) {
    if (auto* create =
            Registered<CreateLiteralFilterAction>(actions, "CreateLiteralFilterAction")) {
      create->setData(container, mObjectGroupId, filterOperator, QVariant(mAttributeName), buildId,
                      inverted);
      create->activate(QAction::Trigger);
    }
    return;
  }
  if (!neighbours.dictionary) return;
  const AttributesDictionnaryInterface::AttributeInfo& info =
      neighbours.dictionary->getAttributeInfo(mDictionaryName);

  switch (mType) {
  case cInteger:
  case cReal:
  case cDateTime: {
    const bool dates = mType == cDateTime;
    // Single values become intervals too: 5 gives a record from 5 to 5 with both bounds included.
    // For a range attribute the text is parsed instead: "[1,5[" gives 1 to 5 with the low bound
    // included and the high one not.
    const QVariantList intervals =
        info.mIsRange
            ? LiteralFilterValues::ReadIntervals(mValue.toString(), dates, mDateTimeFormats)
            : LiteralFilterValues::ValueIntervals(mValue, dates, mDateTimeFormats);
    const QVariantList data{mAttributeName,
                            AttributesDictionnaryInterface::AttributeTypeToString(
                                static_cast<qz::qzVariant::Type>(mType)),
                            QVariant(intervals)};
    if (auto* create = Registered<CreateRangeFilterAction>(actions, "CreateRangeFilterAction")) {
      create->setData(container, mObjectGroupId, Filter::FilterId::null, filterOperator, data,
                      buildId, inverted);
      create->activate(QAction::Trigger);
    }
    return;
  }
  case cBool:
    if (auto* create =
            Registered<CreateBooleanFilterAction>(actions, "CreateBooleanFilterAction")) {
      create->setData(container, mObjectGroupId, Filter::FilterId::null, filterOperator,
                      LiteralFilterValues::BooleanData(mAttributeName, mValue), buildId, inverted);
      create->activate(QAction::Trigger);
    }
    return;
  case cString:
    // Widening is tried first because exclusions add up: "Keep A" and "Keep B" as two filters
    // would leave only objects having both values. As one inverted filter on A and B they leave
    // objects with either.
    if (!widenStringFilter(neighbours, container, *group, entry))
      createStringFilter(neighbours, container, !info.mValues.isEmpty(), filterOperator, inverted);
    return;
  default:
    // Other types are only logged; no filter is made.
    pluginlog::Line(qz::CRITICAL) << "LiteralMenuActionHelper does not support type " << mType;
    return;
  }
}

// Adds the value to the first filter in the root's list that has the same attribute and the same
// sense. Returns true when the request is settled, and false when no filter fits or the tree or
// the update action is missing, which makes the caller create a new filter.
bool LiteralMenuActionHelper::widenStringFilter(const Neighbours& neighbours,
                                                kv::asset::Container* container,
                                                ObjectGroupModel& group, Entry entry) const {
  using Dynamic = Filter::DynamicAttrFilterHelper;
  using Values = FilterSet::AttributeFilterHelper;
  FilterSolver* solver = group.editFilterSolver();
  FilterSet* root = solver ? solver->getRootFilter() : nullptr;
  auto* update = Registered<UpdateFilterAction>(*neighbours.actions, "UpdateFilterAction");
  if (!root || !update) return false;
  // The descriptor is a copy: only its data is replaced, and the change reaches the filter through
  // the action, not by writing to it here.
  const auto push = [&](Filter::FilterDescriptor descriptor, const QVariant& data) {
    descriptor.setFilterData(data, std::string(neighbours.buildId.constData()));
    update->setData(container, mObjectGroupId, descriptor);
    update->activate(QAction::Trigger);
  };
  // A copy: the update changes the tree the list belongs to.
  const std::list<Filter*> filters = root->getFilters();
  for (const Filter* filter : filters) {
    const Filter::FilterType type = filter->getFilterType();
    const QVariant& data = filter->getFilterData();
    if (type.mType == Filter::SetFilter && type.mSetType == Filter::AttributeValuesSet) {
      // Keep needs an inverted filter and Discard a plain one; adding a value to the opposite kind
      // would reverse its effect. Add fits neither, so it never widens a set of values.
      const bool fits = (entry == Entry::Keep && filter->isInverted()) ||
                        (entry == Entry::Discard && !filter->isInverted());
      if (!fits || Values::GetAttributeName(data) != mAttributeName) continue;
      QStringList values = Texts(Values::GetValues(data));
      values.append(mValueText);
      // Keeps the first of equal texts: A, B with A added stays A, B.
      values.removeDuplicates();
      // The state of the not-available button is passed on, or widening would lose the user's
      // choice.
      push(filter->getFilterDescriptor(),
           Values::CreateAttributeVariant(mAttributeName, values, Values::GetNAButtonState(data)));
      return true;
    }
    if (type.mType == Filter::DynamicAttributeValuesFilter) {
      if (filter->isInverted() != (entry == Entry::Keep) ||
          Dynamic::GetAttributeName(data.toMap()) != mAttributeName)
        continue;
      QStringList ordered = Dynamic::GetOrderedValues(data);
      if (ordered.contains(mValueText)) return true;
      // The value goes to the end of both lists, so the existing order holds. The full-text values
      // are passed on unchanged.
      QStringList checked = Dynamic::GetExactTextValues(data);
      ordered.append(mValueText);
      checked.append(mValueText);
      push(filter->getFilterDescriptor(),
           Dynamic::CreateDynamicVariant(mAttributeName, ordered, checked,
                                         Dynamic::GetFullTextSeachValues(data)));
      return true;
    }
  }
  return false;
}

void LiteralMenuActionHelper::createStringFilter(const Neighbours& neighbours,
                                                 kv::asset::Container* container,
                                                 bool hasKnownValues,
                                                 Filter::FilterOperator filterOperator,
                                                 bool inverted) const {
  // A list value gives the first entry of each non-empty element: ((a, b), (c)) yields a and c.
  // Any other value yields the value text alone.
  const QStringList values = LiteralFilterValues::Values(mValueText, mValue);
  kal::kalActionManager& actions = *neighbours.actions;
  // Without values known to the dictionary, a dynamic filter carries its own list. The same values
  // serve as the ordered and the checked ones, so all start checked.
  if (!hasKnownValues) {
    auto* create = Registered<CreateDynamicAttributeValuesFilterAction>(
        actions, "CreateDynamicAttributeValuesFilterAction");
    if (!create) return;
    const QVariantMap data =
        Filter::DynamicAttrFilterHelper::CreateDynamicVariant(mAttributeName, values, values, {});
    // The action may itself widen an equivalent dynamic filter.
    create->setData(container, mObjectGroupId, Filter::FilterId::null, filterOperator,
                    QVariant(data), neighbours.buildId, inverted, true);
    create->activate(QAction::Trigger);
    return;
  }
  auto* create =
      Registered<CreateAttributeValuesFilterAction>(actions, "CreateAttributeValuesFilterAction");
  if (!create) return;
  // The attribute, the not-available switch off, then the values.
  QVariantList data{mAttributeName, false};
  // Each value is an element of its own: the attribute Color with red and blue gives Color, false,
  // red, blue.
  for (const QString& value : values) data.append(value);
  create->setData(container, mObjectGroupId, Filter::FilterId::null, filterOperator, data,
                  neighbours.buildId, inverted);
  create->activate(QAction::Trigger);
}

} // namespace kv::client
