/*
 * Shows one filter of an object group as a chip: a name, a short detail text, and small buttons
 * for operator, inversion and deletion. The chip stores ids and looks the filter up in the session
 * on each use, so most methods start with a lookup and return quietly when it yields null. Clicks
 * do not write to the filter: they fill a copied descriptor or the ids into a named action and
 * trigger it, and the filter's change signals then bring the chip's texts and icons up to date.
 * setFilterId must be called before the chip can show or edit anything. The chip is also both
 * source and target of drags that reorder filters or carry them between groups.
 */
#include <LumerisWidgets/FilterItem.h>

#include "PlainText.h"
#include "ServicesActions.h"

#include <LumerisWidgets/DragPayload.h>
#include <LumerisWidgets/GenericMoveEmitter.h>
#include <LumerisWidgets/ObjectGroupWidget.h>

#include <TaskCore/AttributesDictionnaryInterface.h>
#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/Container.h>
#include <TaskCore/CqlToElastic.h>
#include <TaskCore/FilterEditActions.h>
#include <TaskCore/FilterEditorWidgetInterface.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/GuiServicesInterface.h>
#include <TaskCore/ObjectGroupModel.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/Session.h>

#include <LiveGenCore/ofBuildProperties.h>

#include <qzSystem/qzLogObject.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDrag>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kv::client {

namespace {

// The context is part of the translation key. A text moved between this helper and TrFilterWidget
// is looked up under another context and loses its existing translation.
QString Tr(const char* text) { return QCoreApplication::translate("", text); }
QString TrFilterWidget(const char* text) { return QCoreApplication::translate("FilterWidget", text); }

// Returns the widget it was given, so creation and naming fit in one expression. The names matter
// beyond debugging: connectSlotsByName in the constructor matches slots against them.
template <class T> T* Named(const char* name, T* widget) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QPushButton* IconButton(const char* name, QWidget* parent, int size, const char* icon, int iconSize) {
  auto* button = Named(name, new QPushButton(parent));
  button->setFixedSize(size, size);
  button->setIcon(QIcon(QString::fromLatin1(icon)));
  button->setIconSize(QSize(iconSize, iconSize));
  // A dynamic property that the application's style sheet can select on; it has no effect on
  // behaviour.
  button->setProperty("class", QStringLiteral("iconButton"));
  return button;
}

// Null when any link of the chain is missing. Callers have to cope with that, and the chip then
// shows raw or empty names.
const AttributesDictionnaryInterface* Dictionary(const ServicesInterface* services) {
  return services && services->mCommonServices ? services->mCommonServices->getAttributesDictionnary()
                                               : nullptr;
}

/// The dictionary's database name of the attribute; empty when unknown.
QString KnownName(const AttributesDictionnaryInterface* dictionary, const QString& attribute) {
  return dictionary ? dictionary->getAttributeInfo(attribute).mName : QString();
}

// Both texts go into a single arg call, which fills the two markers in one pass, so a percent
// marker inside the first text would not be replaced by the second.
QString Arrow(const QString& from, const QString& to) {
  return QStringLiteral("%1 -> %2").arg(from, to);
}

// Reads the list stored by a range filter: entry 0 is the attribute, entry 2 the list of ranges,
// and each range starts with its two bounds. Only a single range is spelled out; with three ranges
// the text is "3 ranges", and with none it is "none".
QString RangeDetail(const QVariantList& data, qz::qzVariant::Type type) {
  const QVariantList ranges = data.value(2).toList();
  if (ranges.isEmpty()) return Tr("none");
  if (ranges.size() > 1) return Tr("%1 ranges").arg(ranges.size());
  const QVariantList range = ranges.front().toList();
  // An unknown type is accepted for one built-in attribute only. Bounds of 4 and 25 are shown as
  // "2 -> 5", the square roots of the stored values.
  if (type == qz::qzVariant::UNKNOWN) {
    if (data.value(0).toString() != QLatin1String("obbdiagonalsquared")) return QString();
    // The data holds squared diagonals.
    return Arrow(QString::number(std::sqrt(range.value(0).toDouble()), 'g', 6),
                 QString::number(std::sqrt(range.value(1).toDouble()), 'g', 6));
  }
  if (type == qz::qzVariant::DATETIME) {
    // Entry 4 of the range says whether the bounds are whole days, in which case the time is left
    // out.
    const QString format = range.value(4).toBool() ? QStringLiteral("dd/MM/yyyy")
                                                   : QStringLiteral("dd/MM/yyyy hh:mm");
    auto text = [&](const QVariant& seconds) {
      // Formatted in UTC, so the same filter reads the same in every time zone. With the day flag
      // set, 86400 seconds gives "02/01/1970".
      return QDateTime::fromSecsSinceEpoch(seconds.toLongLong(), Qt::UTC).toString(format);
    };
    return Arrow(text(range.value(0)), text(range.value(1)));
  }
  // Six significant digits keep the chip narrow: 1234567 is shown as 1.23457e+06. The rounding
  // affects the display only.
  return Arrow(QString::number(range.value(0).toFloat(), 'g', 6),
               QString::number(range.value(1).toFloat(), 'g', 6));
}

} // namespace

FilterItem::FilterItem(ServicesInterface* services, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mServices(services) {
  // Has to come first: the lines below use the widgets it creates, and connectSlotsByName finds
  // only children that already exist and have their names.
  buildForm();
  mDeleteButton->hide();
  // Both buttons cover parts of the chip and receive their own events, so the chip has to watch
  // them through eventFilter.
  mButton->installEventFilter(this);
  mOperatorButton->installEventFilter(this);
  mMoveEmitter = new GenericMoveEmitter(ObjectGroupWidget::sFilterMimeType, this, Qt::Horizontal);
  connect(mMoveEmitter, &GenericMoveEmitter::showDropFrame, this, &FilterItem::showDropFrame);
  mErrorIndicatorLabel->hide();
  // Connects slots by their spelling: on_deleteButton_clicked is tied to the child named
  // "deleteButton". Renaming a slot or an object name on one side alone breaks the click without a
  // compile error.
  QMetaObject::connectSlotsByName(this);
  recomputeSize();
}

// Runs before the QWidget base is destroyed, so the emitter goes while the chip it was built on is
// still a complete widget.
FilterItem::~FilterItem() { delete mMoveEmitter; }

// Builds the widget tree by hand. From left to right it holds the operator frame and then one wide
// button, and that button contains the visibility button, the two text labels, the warning icon
// and the delete button.
void FilterItem::buildForm() {
  setObjectName(QStringLiteral("FilterItem"));
  resize(647, 42);
  setFixedHeight(42);
  auto* layout = new QHBoxLayout(this);
  layout->setObjectName(QStringLiteral("horizontalLayout"));
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);

  mOperatorFrame = Named("operatorFrame", new QWidget(this));
  mOperatorFrame->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  auto* operatorLayout = new QVBoxLayout(mOperatorFrame);
  operatorLayout->setObjectName(QStringLiteral("verticalLayout_3"));
  operatorLayout->setSpacing(0);
  operatorLayout->setContentsMargins(6, 0, 6, 0);
  mOperatorButton = IconButton("operatorButton", mOperatorFrame, 24, ":/icons/icons/operator_union.png", 16);
  mOperatorButton->setFocusPolicy(Qt::NoFocus);
  operatorLayout->addWidget(mOperatorButton);
  layout->addWidget(mOperatorFrame);

  mButton = Named("button", new QPushButton(this));
  mButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  mButton->setCheckable(false);
  mButton->setProperty("class", QStringLiteral("textButton"));
  auto* buttonLayout = new QVBoxLayout(mButton);
  buttonLayout->setObjectName(QStringLiteral("verticalLayout_2"));
  buttonLayout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(mButton);

  // The content is a child of the push button, laid out on top of its face. The small buttons
  // inside handle their own clicks, while a click on the rest of the face opens the editor.
  mInternalWidget = Named("internalWidget", new QWidget(mButton));
  auto* internal = new QHBoxLayout(mInternalWidget);
  internal->setObjectName(QStringLiteral("internalWidgetLayout"));
  internal->setSpacing(9);
  internal->setContentsMargins(6, 3, 3, 3);
  buttonLayout->addWidget(mInternalWidget);

  mVisibilityButton =
      IconButton("visibilityButton", mInternalWidget, 24, ":/icons/icons/operator_not.png", 20);
  internal->addWidget(mVisibilityButton);
  auto* texts = Named("widget", new QWidget(mInternalWidget));
  texts->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* textLayout = new QVBoxLayout(texts);
  textLayout->setObjectName(QStringLiteral("verticalLayout"));
  textLayout->setSpacing(0);
  textLayout->setContentsMargins(0, 0, 0, 0);
  mFilterLabel = Named("filterLabel", new QLabel(QStringLiteral("FILTER ATTRIBUTE NAME"), texts));
  // Names and values come from documents: shown as they are, never as markup.
  mFilterLabel->setTextFormat(Qt::PlainText);
  mFilterLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  mFilterLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  mFilterLabel->setProperty("class", QStringLiteral("textMedium"));
  textLayout->addWidget(mFilterLabel);
  mSubText = Named("subText", new QLabel(QStringLiteral("sub-text"), texts));
  mSubText->setTextFormat(Qt::PlainText);
  mSubText->setStyleSheet(QStringLiteral("font-size:8pt;"));
  mSubText->setProperty("class", QStringList{QStringLiteral("textItalic"), QStringLiteral("textSecondary")});
  textLayout->addWidget(mSubText);
  internal->addWidget(texts);

  mWidget2 = Named("widget_2", new QWidget(mInternalWidget));
  auto* markers = new QHBoxLayout(mWidget2);
  markers->setObjectName(QStringLiteral("horizontalLayout_21"));
  markers->setSpacing(0);
  markers->setContentsMargins(0, 0, 0, 0);
  mErrorIndicatorLabel = Named("errorIndicatorLabel", new QLabel(mWidget2));
  mErrorIndicatorLabel->setMaximumSize(20, 20);
  mErrorIndicatorLabel->setPixmap(QPixmap(QStringLiteral(":/icons/icons/warning.png")));
  mErrorIndicatorLabel->setScaledContents(true);
  markers->addWidget(mErrorIndicatorLabel);
  auto* deleteFrame = Named("widget_3", new QWidget(mWidget2));
  // The frame keeps its 20 pixels while the delete button inside is hidden, so the texts do not
  // shift when the pointer enters or leaves the chip.
  deleteFrame->setFixedWidth(20);
  auto* deleteLayout = new QVBoxLayout(deleteFrame);
  deleteLayout->setObjectName(QStringLiteral("verticalLayout_4"));
  deleteLayout->setSpacing(0);
  deleteLayout->setContentsMargins(0, 0, 0, 0);
  mDeleteButton = IconButton("deleteButton", deleteFrame, 20, ":/icons/icons/close.png", 12);
  mDeleteButton->setToolTip(QCoreApplication::translate("FilterItem", "Delete filter"));
  deleteLayout->addWidget(mDeleteButton);
  markers->addWidget(deleteFrame);
  internal->addWidget(mWidget2);
}

kv::asset::Container* FilterItem::getCurrentTaskContainer() const {
  return mSession ? mSession->getContainer(mTaskContainerId) : nullptr;
}

ObjectGroupModel* FilterItem::getCurrentObjectGroupModel() const {
  kv::asset::Container* container = getCurrentTaskContainer();
  return container && !mObjectGroupId.isEmpty()
             ? container->getContent<ObjectGroupModel>(mObjectGroupId)
             : nullptr;
}

// Looks the filter up afresh from container, group and root set, and gives null when a step fails
// or an id is unset. Do not keep the result across anything that can change the group, such as a
// triggered action or a running drag.
Filter* FilterItem::getCurrentFilter() const {
  ObjectGroupModel* group = getCurrentObjectGroupModel();
  FilterSolver* solver = group ? group->editFilterSolver() : nullptr;
  FilterSet* root = solver ? solver->getRootFilter() : nullptr;
  return root && !mFilterId.isNull() ? root->editFilter(mFilterId) : nullptr;
}

// Tells a chip in the top-level strip from one nested in a compound filter. Only a root child can
// show an operator, and the n/a choice counts only there. Without a root filter the answer is
// false.
bool FilterItem::isRootChild(const ObjectGroupModel& group) const {
  const FilterSolver* solver = group.getFilterSolver();
  const FilterSet* root = solver ? solver->getRootFilter() : nullptr;
  return root && mParentFilterId == root->getFilterId();
}

// True when the parent is a set filter of the MetaBlockSet kind. updateFilterInvert uses it to
// decide how the inverted flag is to be read.
bool FilterItem::isCompoundParentFilter() const {
  if (mParentFilterId.isNull()) return false;
  ObjectGroupModel* group = getCurrentObjectGroupModel();
  const FilterSolver* solver = group ? group->getFilterSolver() : nullptr;
  const FilterSet* root = solver ? solver->getRootFilter() : nullptr;
  const Filter* parent = root ? root->getFilter(mParentFilterId) : nullptr;
  return parent && parent->getFilterType() == Filter::FilterType{Filter::SetFilter, Filter::MetaBlockSet};
}

void FilterItem::connectFilter(Filter* filter, bool on) {
  if (!on) {
    // Drops every connection from this filter to the chip, whatever the signal, so connections
    // added below need no matching line here.
    disconnect(filter, nullptr, this, nullptr);
    return;
  }
  connect(filter, &AsyncDocument::asyncDocumentUpdateDone, this, &FilterItem::updateErrorIcon);
  connect(filter, &Filter::operatorChanged, this, &FilterItem::updateFilterOperator);
  connect(filter, &Filter::invertChanged, this, &FilterItem::updateFilterInvert);
  connect(filter, &AsyncDocument::asyncDocumentStartUpdate, this, &FilterItem::editingFilterFinished);
  connect(filter, &Filter::dataChanged, this, &FilterItem::updateFilterName);
  connect(filter, &Filter::filterChanged, this, &FilterItem::updateFilterName);
}

// Points the chip at another filter. It may be called repeatedly: the old filter is disconnected
// first, so its later changes no longer reach this chip and setting the same filter again does not
// double the updates. If the new ids lead to no filter, they are kept and a later showEvent tries
// again.
void FilterItem::setFilterId(kv::asset::Session* session, const QByteArray& taskContainerId,
                             const QByteArray& objectGroupId, const Filter::FilterId& filterId,
                             const Filter::FilterId& parentFilterId) {
  // Must precede the assignments below, because getCurrentFilter works from the members and would
  // otherwise return the new filter.
  if (Filter* old = getCurrentFilter()) connectFilter(old, false);
  mSession = session;
  mObjectGroupId = objectGroupId;
  mFilterId = filterId;
  mTaskContainerId = taskContainerId;
  mParentFilterId = parentFilterId;
  updateFilterName();
  updateFilterOperator();
  updateFilterInvert();
  Filter* filter = getCurrentFilter();
  if (!filter) return;
  connectFilter(filter, true);
  const std::uint32_t type = filter->getFilterType().mType;
  // Nothing to edit for these types.
  const bool plain = type == Filter::AllPartInstancesFilter || type == Filter::HasFieldFilter;
  mButton->setProperty("class", plain ? QString() : QStringLiteral("textButton"));
}

void FilterItem::setMoveEmitterScrollArea(QScrollArea* scrollArea) { mMoveEmitter->setScrollArea(scrollArea); }

// Gives the small second line of the chip. An empty result makes updateFilterName hide that line
// altogether.
QString FilterItem::detailOf(const Filter& filter) const {
  const AttributesDictionnaryInterface* dictionary = Dictionary(mServices);
  const Filter::FilterType type = filter.getFilterType();
  const QVariant& data = filter.getFilterData();
  const QVariantList list = data.toList();
  switch (type.mType) {
  case Filter::BoxFilter:
    // The inclusion flag is entry 6, so a list of six entries or fewer carries none and gets no
    // text.
    if (list.size() <= 6) return QString();
    return list.at(6).toBool() ? Tr("Strictly included") : Tr("Overlap");
  case Filter::SetFilter: {
    // The cast relies on the type tag alone: a filter reporting SetFilter has to be a FilterSet.
    const auto& set = static_cast<const FilterSet&>(filter);
    if (type.mSetType == Filter::MetaBlockSet) {
      const auto count = set.getFilters().size();
      if (count == 0) return Tr("empty");
      // The second marker takes the plural ending: "1 filter", but "3 filters".
      return Tr("%1 filter%2").arg(count).arg(count >= 2 ? QStringLiteral("s") : QString());
    }
    if (type.mSetType != Filter::AttributeValuesSet) return QString();
    const QString attribute = FilterSet::AttributeFilterHelper::GetAttributeName(data);
    // Counts the chosen values only. The n/a choice, for objects without a value, is a separate
    // flag and is added at the end.
    const qsizetype selected = FilterSet::AttributeFilterHelper::GetValues(data).size();
    const bool na = FilterSet::AttributeFilterHelper::GetNAButtonState(data);
    ObjectGroupModel* group = getCurrentObjectGroupModel();
    const bool nested = !group || !isRootChild(*group);
    // Falls to 0 without a dictionary. An empty selection has already returned before the
    // comparison with this total, so it is not reported as "all".
    const qsizetype total = dictionary ? dictionary->getAttributeInfo(attribute).mValues.size() : 0;
    if (selected == 0 && (!na || nested)) return Tr("none");
    if (selected == 0) return Tr("n/a");
    // With 5 known values, 5 selected reads "all" when n/a is on or the filter is nested. In a
    // root child with n/a off it reads "5 selected", since objects without a value are still left
    // out.
    if (selected == total && (na || nested)) return Tr("all");
    if (selected == 1 && !na)
      return FilterSet::AttributeFilterHelper::GetValues(data).front().toString();
    // The n/a choice counts as one more: 2 values plus n/a give "3 selected".
    return QStringLiteral("%1 selected").arg(na ? selected + 1 : selected);
  }
  case Filter::DynamicAttributeValuesFilter: {
    // Exact values and full-text searches are counted together, so one of each reads "2 selected".
    const QStringList values = Filter::DynamicAttrFilterHelper::GetExactTextValues(data) +
                               Filter::DynamicAttrFilterHelper::GetFullTextSeachValues(data);
    if (values.isEmpty()) return QStringLiteral("none");
    if (values.size() == 1) return values.front();
    return QStringLiteral("%1 selected").arg(values.size());
  }
  case Filter::RangeFilter:
    if (data.isNull()) return QString();
    return RangeDetail(list, AttributesDictionnaryInterface::AttributeTypeFromString(list.value(1).toString()));
  case Filter::BooleanFilter:
    if (list.size() < 2) return QString();
    return list.at(1).toBool() ? Tr("True") : Tr("False");
  case Filter::HasFieldFilter:
    return list.isEmpty() ? QString() : Tr("field exist");
  default:
    return QString();
  }
}

// Rebuilds both text lines from the filter's type and data, then the width. A type whose data is
// missing leaves the name empty, which ends as a disabled "- empty -" label.
void FilterItem::updateFilterName() {
  const Filter* filter = getCurrentFilter();
  if (!filter) return;
  const AttributesDictionnaryInterface* dictionary = Dictionary(mServices);
  const Filter::FilterType type = filter->getFilterType();
  const QVariant& data = filter->getFilterData();
  const QVariantList list = data.toList();
  QString name;
  switch (type.mType) {
  case Filter::LiteralFilter:
    // The raw text is the fallback without a dictionary; with one, the translator writes its
    // result into the same variable.
    name = data.toString();
    if (dictionary) {
      CqlToElastic translator(dictionary, QString(), nullptr);
      translator.translateCqlKeys(data.toString(), name, false);
    }
    break;
  case Filter::BoxFilter:
    name = TrFilterWidget("Boxing");
    break;
  case Filter::SetFilter:
    if (type.mSetType == Filter::MetaBlockSet)
      name = QStringLiteral("Compound");
    else if (type.mSetType == Filter::AttributeValuesSet && !data.isNull())
      name = KnownName(dictionary, FilterSet::AttributeFilterHelper::GetAttributeName(data));
    break;
  case Filter::PartInstancesListFilter:
    name = TrFilterWidget("PartInstance ids");
    break;
  case Filter::AllPartInstancesFilter:
    name = TrFilterWidget("All");
    break;
  case Filter::AttributeValuesFilter:
    break;
  case Filter::DynamicAttributeValuesFilter:
    if (!data.isNull()) name = Filter::DynamicAttrFilterHelper::GetAttributeName(data);
    break;
  case Filter::RangeFilter:
    if (!data.isNull()) {
      const QString attribute = list.value(0).toString();
      // An attribute with a known type is named through the dictionary. One without a type has a
      // title only if it is the built-in diagonal, matching the case in RangeDetail.
      if (AttributesDictionnaryInterface::AttributeTypeFromString(list.value(1).toString()) !=
          qz::qzVariant::UNKNOWN)
        name = KnownName(dictionary, attribute);
      else if (attribute == QLatin1String("obbdiagonalsquared"))
        name = QStringLiteral("Object Diagonal");
    }
    break;
  case Filter::BooleanFilter:
    if (list.size() >= 2) name = list.at(0).toString();
    break;
  case Filter::HasFieldFilter:
    if (!list.isEmpty()) name = list.at(0).toString();
    break;
  default:
    qz::qzLogObject(qz::WARNING, nullptr, qz::qzLog::editPtr()) << "Filtering use invalid filter type";
    break;
  }
  const QString detail = detailOf(*filter);
  if (!name.isEmpty() && dictionary) {
    const AttributesDictionnaryInterface::AttributeInfo& info = dictionary->getAttributeInfo(name);
    // The lookup also runs for fixed titles such as "Boxing". Comparing the names ensures that a
    // label replaces the text only when the entry found is really the one asked for.
    if (info.mName == name) name = info.mLabel;
  }
  mFilterLabel->setText(name.isEmpty() ? Tr("- empty -") : name);
  mFilterLabel->setEnabled(!name.isEmpty());
  mSubText->setText(detail);
  mSubText->setVisible(!detail.isEmpty());
  recomputeSize();
}

// Refreshes the icon and tooltip of the operator button. A filter is required only for groups that
// are not layers, which is why the layer branch has to return before the filter is read.
void FilterItem::updateFilterOperator() {
  ObjectGroupModel* group = getCurrentObjectGroupModel();
  if (!group) return;
  const Filter* filter = getCurrentFilter();
  if (!group->isLayer() && !filter) return;
  // Only hides, never shows: whether a root child's frame is visible depends on its place in the
  // strip, which setIsFirstItem is told.
  if (!isRootChild(*group)) mOperatorFrame->hide();
  if (group->isLayer()) {
    // Layers have no choosable operator.
    mOperatorButton->setIcon(QIcon(QStringLiteral(":/icons/icons/arrow_right.png")));
    mOperatorButton->setEnabled(false);
    return;
  }
  mOperatorButton->setEnabled(true);
  QString icon;
  QString tip;
  switch (filter->getFilterOperator()) {
  case Filter::Union:
    icon = QStringLiteral(":/icons/icons/operator_union.png");
    tip = Tr("Union");
    break;
  case Filter::Intersection:
    icon = QStringLiteral(":/icons/icons/operator_intersection.png");
    tip = Tr("Intersection");
    break;
  case Filter::Exclusion:
    icon = QStringLiteral(":/icons/icons/operator_exclusion.png");
    tip = Tr("Exclusion");
    break;
  }
  mOperatorButton->setIcon(icon.isEmpty() ? QIcon() : QIcon(icon));
  mOperatorButton->setToolTip(tip);
}

void FilterItem::setIsFirstItem(bool first) {
  ObjectGroupModel* group = getCurrentObjectGroupModel();
  if (!group) return;
  // The operator sits between chips: the first has none.
  mOperatorFrame->setVisible(isRootChild(*group) && !first);
}

void FilterItem::updateFilterInvert() {
  const Filter* filter = getCurrentFilter();
  ObjectGroupModel* group = getCurrentObjectGroupModel();
  if (!filter || !group) return;
  const bool layer = group->isLayer();
  // In a layer the plain state means "keep", so the flag is read the other way round. Elsewhere it
  // is compared with the parent kind: an inverted root child gives true != false and shows "not",
  // while an inverted child of a compound gives true != true and shows no tooltip.
  const bool negated = layer ? !filter->isInverted() : filter->isInverted() != isCompoundParentFilter();
  if (negated) {
    mVisibilityButton->setIcon(QIcon(QStringLiteral(":/icons/icons/operator_not.png")));
    mVisibilityButton->setToolTip(layer ? Tr("keep") : Tr("not"));
  } else {
    mVisibilityButton->setIcon(QIcon(QStringLiteral(":/icons/icons/operator_not_not.png")));
    mVisibilityButton->setToolTip(layer ? Tr("Discard") : QString());
  }
}

void FilterItem::updateErrorIcon() {
  const Filter* filter = getCurrentFilter();
  if (!filter) return;
  const of::ofBuildProperties* build =
      mServices && mServices->mCommonServices ? mServices->mCommonServices->getBuildProperties() : nullptr;
  QString text;
  // The build check comes first and hides the filter's own last error. Without build properties
  // the check runs with an empty build id.
  if (!filter->isValidForBuild(build ? build->getBuildId() : std::string()))
    text = TrFilterWidget("Incompatible with this build");
  else
    text = impl::PlainToolTip(filter->getLastError());
  mErrorIndicatorLabel->setVisible(!text.isEmpty());
  mErrorIndicatorLabel->setToolTip(text);
  if (!text.isEmpty()) recomputeSize();
}

// Fixes the chip's width to its content by setting minimum and maximum to the same value. Call it
// after a change of text or markers, since the layout cannot widen the chip by itself.
void FilterItem::recomputeSize() {
  // The compound editor lays its chips out itself.
  if (sizePolicy().horizontalPolicy() == QSizePolicy::Expanding) return;
  const int text = std::max(QFontMetrics(mFilterLabel->font()).horizontalAdvance(mFilterLabel->text()),
                            QFontMetrics(mSubText->font()).horizontalAdvance(mSubText->text()));
  const QMargins margins = mInternalWidget->layout()->contentsMargins();
  // The markers' extent is read from their layout, which is right before
  // the chip is first shown as well.
  const int markers = mWidget2->isHidden() ? 0 : mWidget2->sizeHint().width();
  // With a text of 100 pixels and no warning icon: 100 + 2 * 9 + 50 + 20 for the delete frame + 24
  // for the visibility button + 6 + 3 = 221.
  const int width = text + 2 * mInternalWidget->layout()->spacing() + 50 + markers +
                    mVisibilityButton->width() + margins.left() + margins.right();
  setMinimumWidth(width);
  setMaximumWidth(width);
}

bool FilterItem::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mButton) {
    switch (event->type()) {
    case QEvent::Enter:
      // Moving on to a child of the button sends the button no Leave event, so the delete button
      // stays visible while the pointer travels to it.
      mDeleteButton->show();
      break;
    case QEvent::Leave:
      mDeleteButton->hide();
      break;
    // The wide button covers most of the chip: it starts the chip's drag.
    case QEvent::MouseButtonPress:
      // Only records where and when the press happened. The event then continues to the button,
      // which still needs it to report a click.
      mousePressEvent(static_cast<QMouseEvent*>(event));
      break;
    case QEvent::MouseMove:
      if (!dragFrom(static_cast<QMouseEvent*>(event))) break;
      // The chip, and the button with it, may be gone: the event ends here.
      event->accept();
      return true;
    default:
      break;
    }
  } else if (watched == mOperatorButton && event->type() == QEvent::Wheel) {
    // Lets the strip's scroll area have the wheel.
    event->ignore();
  }
  return QWidget::eventFilter(watched, event);
}

void FilterItem::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  mPressPosition = event->pos();
  mPressTime.start();
}

void FilterItem::mouseMoveEvent(QMouseEvent* event) { dragFrom(event); }

// Starts a drag if the press has turned into one, and returns true when a drag was run. After true
// the chip may already be deleted, so a caller must not touch any member.
bool FilterItem::dragFrom(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || mFilterId.isNull() || mObjectGroupId.isEmpty() ||
      !mPressTime.isValid())
    return false;
  // Either limit is enough. With limits of 500 ms and 10 pixels, a 12 pixel move after 40 ms
  // starts a drag, and so does a 1 pixel move after 600 ms.
  if (mPressTime.elapsed() < QApplication::startDragTime() &&
      (event->pos() - mPressPosition).manhattanLength() < QApplication::startDragDistance())
    return false;
  // Ends this press as a drag source: further moves fail the isValid test above until the next
  // press restarts the timer.
  mPressTime.invalidate();
  auto* data = new QMimeData();
  // The order, filter id and then group id, is what dropEvent relies on when it reads the parts
  // back.
  data->setData(ObjectGroupWidget::sFilterMimeType, DragPayload::Write({mFilterId, mObjectGroupId}));
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  // A move onto another group removes the filter here while the drag runs,
  // and the strip then lets this chip go, possibly before exec returns.
  const QPointer<FilterItem> self(this);
  execDrag(*drag);
  if (self) {
    // The drag swallows the mouse release, so the button would otherwise stay drawn as pressed. If
    // the chip is gone, the drag object, its child, went with it.
    mButton->setDown(false);
    drag->deleteLater();
  }
  return true;
}

// Blocks in a nested event loop until the drop or a cancel. Both actions are offered, so the drop
// side can tell a copy from a move.
Qt::DropAction FilterItem::execDrag(QDrag& drag) { return drag.exec(Qt::CopyAction | Qt::MoveAction); }

// Inserts the dragged filter next to this one, in this chip's group. It works only for direct
// children of the root: a negative order means this filter is not among them, and the drop is left
// unaccepted.
void FilterItem::dropEvent(QDropEvent* event) {
  ObjectGroupModel* group = getCurrentObjectGroupModel();
  const FilterSolver* solver = group ? group->getFilterSolver() : nullptr;
  const FilterSet* root = solver ? solver->getRootFilter() : nullptr;
  if (!root) return;
  int position = root->getFilterOrder(mFilterId);
  const QMimeData* data = event->mimeData();
  if (position < 0 || !data || !data->hasFormat(ObjectGroupWidget::sFilterMimeType)) return;
  const auto parts = DragPayload::Read(data->data(ObjectGroupWidget::sFilterMimeType), 2);
  if (!parts) return;
  // The right half means after this chip. At order 2 and a width of 200, a drop at x = 150 gives
  // position 3, and one at x = 40 gives position 2.
  if (event->pos().x() > width() / 2) ++position;
  const char* name = event->dropAction() == Qt::CopyAction   ? "CopyFilterAction"
                     : event->dropAction() == Qt::MoveAction ? "MoveFilterAction"
                                                             : nullptr;
  auto* transfer = name ? widgets::FindAction<FilterTransferAction>(mServices, name) : nullptr;
  if (!transfer) return;
  event->accept();
  // The target group is named first and the source group from the payload second. The null id at
  // the end names no parent filter.
  transfer->setData(getCurrentTaskContainer(), mObjectGroupId, parts->at(1),
                    Filter::FilterId(parts->at(0)), position, Filter::FilterId::null);
  transfer->trigger();
}

void FilterItem::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Catches up with changes made while the ids led to no filter, when no signals were connected.
  updateFilterName();
  updateFilterOperator();
  updateFilterInvert();
}

void FilterItem::showEditor() { setEditing(true); }
void FilterItem::on_button_clicked() { setEditing(true); }

// Marks the filter as active in its group, then either toggles a boolean filter or opens the
// editor for its type. When no editor can be opened, it goes straight to onEditorFinished, so the
// filter is still updated.
void FilterItem::setEditing(bool editing) {
  if (ObjectGroupModel* group = getCurrentObjectGroupModel())
    group->setActiveFilterId(editing ? mFilterId : Filter::FilterId::null);
  const Filter* filter = getCurrentFilter();
  if (!filter) return;
  if (filter->getFilterType().mType == Filter::BooleanFilter) {
    // Toggled in place, not edited.
    Filter::FilterDescriptor descriptor = filter->getFilterDescriptor();
    QVariantList data = descriptor.getFilterData().toList();
    if (data.size() < 2) return;
    // Entry 0, the attribute, stays as it is: [name, true] becomes [name, false]. The size test
    // above keeps this index valid.
    data[1] = !data.at(1).toBool();
    descriptor.setFilterData(data, descriptor.getFilterDataBuild());
    triggerUpdate(descriptor);
    onEditorFinished();
    return;
  }
  FilterEditorWidgetInterface* editor =
      mServices && mServices->mGuiServices ? mServices->mGuiServices->getFilterEditor(filter->getFilterType())
                                           : nullptr;
  ObjectGroupModel* group = getCurrentObjectGroupModel();
  if (!editor || !editing || !group) {
    onEditorFinished();
    return;
  }
  // Opening the editor twice without finishing must not connect twice, or onEditorFinished would
  // run once per click.
  connect(editor, &FilterEditorWidgetInterface::editingFinished, this, &FilterItem::onEditorFinished,
          Qt::UniqueConnection);
  editor->setLayerMode(group->isLayer());
  // The editor receives ids, not the filter itself, and is set up completely before it is shown.
  editor->setEditedFilter(mSession, mTaskContainerId, mObjectGroupId, mFilterId, mParentFilterId);
  editor->showLinkedTo(mButton);
}

// Lets go of the editor before updating, so an editor that goes on to serve another chip no longer
// calls this one.
void FilterItem::onEditorFinished() {
  Filter* filter = getCurrentFilter();
  if (!filter) return;
  if (mServices && mServices->mGuiServices)
    if (FilterEditorWidgetInterface* editor = mServices->mGuiServices->getFilterEditor(filter->getFilterType()))
      disconnect(editor, nullptr, this, nullptr);
  filter->updateFilter(nullptr);
}

// Common path for changes to the filter's settings. The descriptor is a modified copy, and without
// the action nothing changes.
void FilterItem::triggerUpdate(const Filter::FilterDescriptor& descriptor) {
  auto* update = widgets::FindAction<UpdateFilterAction>(mServices, "UpdateFilterAction");
  if (!update) return;
  update->setData(getCurrentTaskContainer(), mObjectGroupId, descriptor);
  update->trigger();
}

void FilterItem::on_operatorButton_clicked() {
  const Filter* filter = getCurrentFilter();
  if (!filter || !getCurrentTaskContainer()) return;
  Filter::FilterDescriptor descriptor = filter->getFilterDescriptor();
  // Steps through the three operators in turn; the modulo takes value 2 back to 0.
  descriptor.mOperator = static_cast<Filter::FilterOperator>((descriptor.mOperator + 1) % 3);
  triggerUpdate(descriptor);
}

void FilterItem::on_visibilityButton_clicked() {
  const Filter* filter = getCurrentFilter();
  if (!filter || !getCurrentTaskContainer()) return;
  Filter::FilterDescriptor descriptor = filter->getFilterDescriptor();
  // Flips the stored flag itself. What the new state means, keep, discard or not, is worked out
  // only for display in updateFilterInvert.
  descriptor.mInverted = !descriptor.mInverted;
  triggerUpdate(descriptor);
}

// Asks for the removal through an action and leaves the chip alone. Nothing may be added after the
// trigger that relies on the filter still being there.
void FilterItem::on_deleteButton_clicked() {
  kv::asset::Container* container = getCurrentTaskContainer();
  auto* remove = widgets::FindAction<RemoveFilterAction>(mServices, "RemoveFilterAction");
  if (!container || !remove || mFilterId.isNull() || mObjectGroupId.isEmpty()) return;
  remove->setData(container, mObjectGroupId, mFilterId);
  remove->trigger();
}

} // namespace kv::client
