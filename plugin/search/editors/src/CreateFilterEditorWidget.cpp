/*
 * Shows a searchable pop-up menu from which a new filter is added to the edited object group.
 * fillAttributeList turns the attribute dictionary into items in two lists, and initializeEditor
 * narrows them to the search text each time the menu is opened for a group or the text changes. A
 * click on an item or on one of the kind buttons looks up the matching creation action through
 * creator, hands it the group, operator, build and inversion, triggers it and closes the menu.
 * Layer mode decides operator and inversion together.
 */
#include <LumerisPlugin/CreateFilterEditorWidget.h>

#include "EditorForm.h"

#include <LumerisPlugin/AttributeItem.h>

#include <KalKernel/kalActionManager.h>
#include <LiveGenCore/ofBuildProperties.h>
#include <TaskCore/AttributesDictionnaryInterface.h>
#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/Container.h>
#include <TaskCore/FilterCreationActions.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/IdVectors.h>
#include <TaskCore/ObjectGroupModel.h>
#include <TaskCore/SelectionServicesInterface.h>
#include <TaskCore/ServicesInterface.h>
#include <qzSystem/qzVariant.h>

#include <QAction>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv::client {

/// The menu's controls, by the object names the slots bind to.
struct CreateFilterEditorForm {
  QFrame* mainFrame = nullptr;
  QFrame* searchFrame = nullptr;
  QLineEdit* searchEdit = nullptr;
  QPushButton* searchButton = nullptr;
  QScrollArea* scrollArea = nullptr;
  QFrame* highPriorityAttributeListFrame = nullptr;
  QWidget* highAttributeListWidget = nullptr;
  QVBoxLayout* highAttributeLayout = nullptr;
  QFrame* line_2 = nullptr;
  QFrame* attributeListWidget = nullptr;
  QVBoxLayout* attributeLayout = nullptr;
  QFrame* otherFilterFrame = nullptr;
  QPushButton* literalButton = nullptr;
  QPushButton* boxButton = nullptr;
  QPushButton* allButton = nullptr;
  QPushButton* metablockButton = nullptr;
  QPushButton* radiusButton = nullptr;

  void setupUi(QWidget* widget);
};

namespace {

QString tr(const char* text) {
  return QCoreApplication::translate("CreateFilterEditorWidget", text);
}

QFrame* horizontalLine(QWidget* parent, const char* name) {
  auto* line = NamedChild<QFrame>(parent, name);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

/// One of the five filter-kind buttons: 32 x 32, its icon at 24 x 24, with
/// a picture of its own when disabled. The pictures are named in full, so
/// that a search of the sources finds them.
QPushButton* kindButton(QWidget* parent, const char* name, const char* toolTip, const char* picture,
                        const char* disabledPicture) {
  auto* button = NamedChild<QPushButton>(parent, name);
  button->setFixedSize(32, 32);
  button->setToolTip(tr(toolTip));
  QIcon states;
  states.addFile(QLatin1String(picture), QSize(), QIcon::Normal);
  states.addFile(QLatin1String(disabledPicture), QSize(), QIcon::Disabled);
  button->setIcon(states);
  button->setIconSize(QSize(24, 24));
  button->setProperty("class", QStringLiteral("iconButton"));
  return button;
}

// The height given to one row including the gap below it, so it has to be kept in step with
// cItemSpacing: 38 - 6 leaves 32 for the item itself.
constexpr int cItemPitch = 38;
constexpr int cItemSpacing = 6;

/// Whole seconds of a date bound kept in milliseconds, truncated toward
/// zero; a bound beyond what 64 bits hold is kept at the nearest end, one
/// that is no number at 0.
qint64 Seconds(double milliseconds) {
  // Truncation drops the fraction on both sides of zero: 1500 ms becomes 1 and -1500 ms becomes
  // -1.
  const double seconds = std::trunc(milliseconds / 1000.0);
  // Tested first because a NaN fails both comparisons below and would reach the integer cast,
  // whose result is then undefined.
  if (std::isnan(seconds)) return 0;
  // Slightly under 2^63, about 9.223e18, so a value that passes both tests fits the 64-bit cast.
  constexpr double cLimit = 9.2e18;
  if (seconds >= cLimit) return std::numeric_limits<qint64>::max();
  if (seconds <= -cLimit) return std::numeric_limits<qint64>::min();
  return static_cast<qint64>(seconds);
}

/// The ranges of a new range filter on the attribute: none on a
/// range-typed one, else the dictionary's smallest to largest value.
QVariantList InitialRanges(const AttributesDictionnaryInterface::AttributeInfo& info) {
  // A range-typed attribute starts with an empty list. Others get a list holding one range, which
  // is itself a list: bounds of 2 and 8 give a single entry that begins with 2 and 8.
  if (info.mIsRange) return {};
  QVariantList range;
  // Date bounds arrive in milliseconds and are stored as whole seconds, so 5000 becomes 5; other
  // types keep their bounds as real numbers.
  if (info.mType == qz::qzVariant::DATETIME)
    range = {Seconds(info.mMin.toReal()), Seconds(info.mMax.toReal()), true, true, false};
  else
    range = {info.mMin.toReal(), info.mMax.toReal(), true, true, false};
  // Wrapped in a QVariant so that the range becomes one element; bare braces around the list could
  // be taken as a copy of it, losing the outer level.
  return {QVariant(range)};
}

CommonServicesInterface* commonServices(const FilterEditorEnvironment& environment) {
  // Two things can be missing, the accessor itself and the services it returns. Both come out as
  // null, so callers test only once.
  return environment.commonServices ? environment.commonServices() : nullptr;
}

const AttributesDictionnaryInterface* dictionaryOf(const FilterEditorEnvironment& environment) {
  CommonServicesInterface* services = commonServices(environment);
  return services ? services->getAttributesDictionnary() : nullptr;
}

} // namespace

void CreateFilterEditorForm::setupUi(QWidget* widget) {
  mainFrame = PopupMainFrame(widget, "CreateFilterEditorWidget", QSize(447, 494), tr("Create Filter"), 6);
  // The cast is unchecked and relies on PopupMainFrame having given the frame a vertical box
  // layout.
  auto* main = static_cast<QVBoxLayout*>(mainFrame->layout());

  searchFrame = NamedChild<QFrame>(mainFrame, "searchFrame");
  searchFrame->setProperty("class", QStringLiteral("searchContainer"));
  searchFrame->setFixedHeight(28);
  auto* search = new QHBoxLayout(searchFrame);
  search->setContentsMargins(0, 0, 0, 0);
  searchEdit = NamedChild<QLineEdit>(searchFrame, "searchEdit");
  searchEdit->setPlaceholderText(tr("Search"));
  searchEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  searchButton = NamedChild<QPushButton>(searchFrame, "searchButton");
  searchButton->setIcon(QIcon(QStringLiteral(":/icons/icons/search.png")));
  searchButton->setIconSize(QSize(22, 22));
  searchButton->setMaximumWidth(32);
  searchButton->setProperty("class", QStringLiteral("iconButton"));
  search->addWidget(searchEdit);
  search->addWidget(searchButton);
  main->addWidget(searchFrame);

  scrollArea = NamedChild<QScrollArea>(mainFrame, "scrollArea");
  scrollArea->setFrameShape(QFrame::NoFrame);
  // Lets the contents follow the width of the scroll area instead of keeping their own size.
  scrollArea->setWidgetResizable(true);
  auto* contents = NamedChild<QWidget>(scrollArea, "scrollAreaWidgetContents");
  auto* lists = new QVBoxLayout(contents);
  lists->setSpacing(9);

  highPriorityAttributeListFrame = NamedChild<QFrame>(contents, "highPriorityAttributeListFrame");
  auto* highFrame = new QVBoxLayout(highPriorityAttributeListFrame);
  highFrame->setContentsMargins(0, 0, 0, 0);
  highAttributeListWidget = NamedChild<QWidget>(highPriorityAttributeListFrame, "highAttributeListWidget");
  highAttributeLayout = new QVBoxLayout(highAttributeListWidget);
  highAttributeLayout->setSpacing(cItemSpacing);
  highAttributeLayout->setContentsMargins(0, 0, 0, 0);
  highFrame->addWidget(highAttributeListWidget);
  lists->addWidget(highPriorityAttributeListFrame);

  line_2 = horizontalLine(contents, "line_2");
  lists->addWidget(line_2);

  attributeListWidget = NamedChild<QFrame>(contents, "attributeListWidget");
  attributeListWidget->setFrameShape(QFrame::StyledPanel);
  attributeListWidget->setFrameShadow(QFrame::Raised);
  attributeLayout = new QVBoxLayout(attributeListWidget);
  attributeLayout->setSpacing(cItemSpacing);
  // Takes up the free height so the items stay at the top. It has to remain the last entry, since
  // fillAttributeList inserts at count() - 1.
  attributeLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
  lists->addWidget(attributeListWidget);
  // Set only once the contents have their layout and children, as QScrollArea expects.
  scrollArea->setWidget(contents);
  main->addWidget(scrollArea);

  main->addWidget(horizontalLine(mainFrame, "line"));

  otherFilterFrame = NamedChild<QFrame>(mainFrame, "otherFilterFrame");
  auto* kinds = new QHBoxLayout(otherFilterFrame);
  literalButton = kindButton(otherFilterFrame, "literalButton", "Literal filter", ":/icons/icons/filter_literal.png",
                             ":/icons/icons/filter_literal_disabled.png");
  boxButton = kindButton(otherFilterFrame, "boxButton", "Box filter", ":/icons/icons/filter_box.png",
                         ":/icons/icons/filter_box_disabled.png");
  allButton = kindButton(otherFilterFrame, "allButton", "All filter", ":/icons/icons/filter_all.png",
                         ":/icons/icons/filter_all_disabled.png");
  metablockButton = kindButton(otherFilterFrame, "metablockButton", "Compound filter",
                               ":/icons/icons/filter_metablock.png", ":/icons/icons/filter_metablock_disabled.png");
  radiusButton = kindButton(otherFilterFrame, "radiusButton", "radius filter", ":/icons/icons/filter_radius.png",
                            ":/icons/icons/filter_radius_disabled.png");
  for (QPushButton* button : {literalButton, boxButton, allButton, metablockButton, radiusButton})
    kinds->addWidget(button);
  // The expanding spacer after the last button keeps the row packed to the left.
  kinds->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  main->addWidget(otherFilterFrame);
}

CreateFilterEditorWidget::CreateFilterEditorWidget(FilterEditorEnvironment environment,
                                                   QWidget* parent, Qt::WindowFlags flags)
    : CommonEditorWidget(std::move(environment), parent, flags | Qt::Popup),
      mForm(std::make_unique<CreateFilterEditorForm>()) {
  mForm->setupUi(getCentralWidget());
  // Connected by hand: the base's slot for a valid button, which this
  // editor has not, would make a connection by name complain.
  const CreateFilterEditorForm& form = *mForm;
  connect(form.searchEdit, &QLineEdit::textChanged, this, &CreateFilterEditorWidget::on_searchEdit_textChanged);
  connect(form.searchButton, &QPushButton::clicked, this, &CreateFilterEditorWidget::on_searchButton_clicked);
  connect(form.literalButton, &QPushButton::clicked, this, &CreateFilterEditorWidget::on_literalButton_clicked);
  connect(form.boxButton, &QPushButton::clicked, this, &CreateFilterEditorWidget::on_boxButton_clicked);
  connect(form.allButton, &QPushButton::clicked, this, &CreateFilterEditorWidget::on_allButton_clicked);
  connect(form.metablockButton, &QPushButton::clicked, this, &CreateFilterEditorWidget::on_metablockButton_clicked);
  connect(form.radiusButton, &QPushButton::clicked, this, &CreateFilterEditorWidget::on_radiusButton_clicked);
  // Much the same steps as finishPopupSetup, but without hiding the menu when the active object
  // group changes. The form must be built by now, as the title is read from the central widget.
  setWindowTitle(getCentralWidget()->windowTitle());
  setResizableWidget(this);
  setResizableAreas(Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
  setBackgroundFrameClass(QStringLiteral("popupEditor"));
  hide();
}

CreateFilterEditorWidget::~CreateFilterEditorWidget() {
  // The layouts made the items children of the list widgets. Deleting them here, before the base
  // class destroys those widgets, takes each one out of its parent, so none is deleted twice.
  for (AttributeItem* item : mHighPriorityItems) delete item;
  for (AttributeItem* item : mAttributeItems) delete item;
}

Filter::FilterOperator CreateFilterEditorWidget::filterOperator() const {
  // Depends on the same layer mode as the inverted flag, so a filter created in a non-zero mode is
  // both an exclusion and inverted.
  return isInverted() ? Filter::Exclusion : Filter::Union;
}

bool CreateFilterEditorWidget::isInverted() const { return getLayerMode() != 0; }

QByteArray CreateFilterEditorWidget::buildId() const {
  CommonServicesInterface* services = commonServices(getEnvironment());
  const of::ofBuildProperties* build = services ? services->getBuildProperties() : nullptr;
  // Without build properties the id is an empty array, and creation still goes ahead with it.
  return build ? QByteArray::fromStdString(build->getBuildId()) : QByteArray();
}

std::vector<std::uint32_t> CreateFilterEditorWidget::selectedIds() const {
  std::vector<std::uint32_t> selected;
  const FilterEditorEnvironment& environment = getEnvironment();
  ServicesInterface* services = environment.services ? environment.services() : nullptr;
  SelectionServicesInterface* selection = services ? services->mSelectionServices : nullptr;
  // Takes only the ids held for the build source. No services or no selection gives an empty list,
  // not an error.
  if (const kv::tGIIDVector* ids = selection ? selection->getSelection() : nullptr)
    selected.assign(ids->begin(kv::BuildSource), ids->end(kv::BuildSource));
  return selected;
}

void CreateFilterEditorWidget::fillAttributeList() {
  const AttributesDictionnaryInterface* dictionary = dictionaryOf(getEnvironment());
  if (!dictionary) return;
  // The loop only adds: it does not clear the lists, so a second call would show each attribute
  // twice.
  for (const AttributesDictionnaryInterface::AttributeInfo& info : dictionary->getDictionnary()) {
    if (info.mType == qz::qzVariant::UNKNOWN || info.mHide) continue;
    // Created without a parent; adding it to a layout below gives it one. The vectors keep the
    // pointers for the search and for the destructor.
    auto* item = new AttributeItem(info, nullptr, Qt::WindowFlags());
    connect(item, &AttributeItem::clicked, this, &CreateFilterEditorWidget::onListItemClicked);
    // Quick split helpers go to the upper list, which is capped in height and set off by a line;
    // the rest go to the lower one.
    if (info.mIsQuickSplitHelper) {
      mForm->highAttributeLayout->addWidget(item);
      mHighPriorityItems.push_back(item);
    } else {
      // Before the spacer that closes the list.
      mForm->attributeLayout->insertWidget(mForm->attributeLayout->count() - 1, item);
      mAttributeItems.push_back(item);
    }
  }
}

void CreateFilterEditorWidget::initializeEditor() {
  // Serves both the opening of the menu and each change of the search text. Without a group,
  // nothing is refreshed and the items stay as they were.
  const ObjectGroupModel* group = getObjectGroupModel();
  if (!group) return;
  const FilterSolver* solver = group->getFilterSolver();
  const FilterSet* root = solver ? solver->getRootFilter() : nullptr;
  const Filter::FilterId parent = getParentFilterId();
  // The kind buttons create filters without naming a parent set, so they are enabled only when the
  // menu is opened for no particular parent or for the root. Inside a compound only attribute
  // filters can be added.
  mForm->otherFilterFrame->setEnabled(parent.isNull() ||
                                      (root && QByteArray(root->getFilterId()) == QByteArray(parent)));

  const QString text = mForm->searchEdit->text();
  mForm->searchEdit->setFocus(Qt::OtherFocusReason);
  // Looks for the text anywhere in the label, ignoring case. An empty text is contained in every
  // label, so clearing the search shows all items.
  const auto matches = [&text](const AttributeItem* item) {
    return item->getAttributeInfo().mLabel.contains(text, Qt::CaseInsensitive);
  };
  int shown = 0;
  for (AttributeItem* item : mHighPriorityItems) {
    const bool match = matches(item);
    item->setVisible(match);
    // Counts matches instead of asking isVisible(), which is false for all items while the menu
    // itself is hidden.
    shown += match ? 1 : 0;
  }
  // Three matches give 38 * 3 - 6 = 108, that is three rows of 32 and two gaps of 6. With no match
  // the result would be -6, hence the limit at 0.
  mForm->highAttributeListWidget->setMaximumHeight(std::max(0, cItemPitch * shown - cItemSpacing));
  mForm->line_2->setVisible(shown > 0);
  // The lower list needs no height limit, because its spacer absorbs the room hidden items leave.
  for (AttributeItem* item : mAttributeItems) item->setVisible(matches(item));
}

void CreateFilterEditorWidget::on_searchEdit_textChanged(const QString&) { initializeEditor(); }

void CreateFilterEditorWidget::on_searchButton_clicked() { initializeEditor(); }

template <class T> T* CreateFilterEditorWidget::creator(const char* name) const {
  // Null means that nothing may be created, and every caller tests for it before setData. A
  // non-null result also implies that the container was found, since the group is looked up
  // through it.
  CommonServicesInterface* services = commonServices(getEnvironment());
  kal::kalActionManager* actions = services ? services->getActionManager() : nullptr;
  // The group and the receiving set are looked up, not only named: an id
  // that names no group of the task, or a compound removed while its menu
  // showed, creates nothing (no empty undo step either).
  const ObjectGroupModel* group = getObjectGroupModel();
  if (!actions || !group) return nullptr;
  // A null parent needs no lookup. Otherwise it must be the root or a FilterSet still found under
  // it; a plain filter cannot receive children and is refused.
  const Filter::FilterId parent = getParentFilterId();
  if (!parent.isNull()) {
    const FilterSolver* solver = group->getFilterSolver();
    const FilterSet* root = solver ? solver->getRootFilter() : nullptr;
    if (!root) return nullptr;
    if (QByteArray(root->getFilterId()) != QByteArray(parent) &&
        !dynamic_cast<const FilterSet*>(root->getFilter(parent)))
      return nullptr;
  }
  // Null as well when no action has this name or when it is of another class than T.
  return qobject_cast<T*>(actions->getActionByName(name));
}

void CreateFilterEditorWidget::finish(bool clearText) {
  // Clearing a non-empty text emits textChanged, which runs initializeEditor and shows the full
  // lists again before the menu goes away.
  if (clearText) mForm->searchEdit->clear();
  hide();
}

void CreateFilterEditorWidget::onListItemClicked(AttributeItem* item, int kind) {
  // The range test relies on the order of the enumerators, from AttributeValuesFilter to
  // HasFieldFilter. An item reporting anything outside it leaves the menu open and unchanged.
  if (!item || kind < int(Filter::AttributeValuesFilter) || kind > int(Filter::HasFieldFilter)) return;
  kv::asset::Container* container = getContainer();
  if (!container) return;
  if (const AttributesDictionnaryInterface* dictionary = dictionaryOf(getEnvironment())) {
    // Looked up again by name, so the values and bounds used for the new filter are those the
    // dictionary holds now, not those copied into the item.
    const AttributesDictionnaryInterface::AttributeInfo& info =
        dictionary->getAttributeInfo(item->getAttributeInfo().mName);
    const QByteArray& group = getObjectGroupId();
    const Filter::FilterId parent = getParentFilterId();
    const Filter::FilterOperator op = filterOperator();
    const QByteArray build = buildId();
    const bool inverted = isInverted();
    // Shared by the kinds whose actions derive from ValuesFilterCreationAction; only the action
    // name and the data list differ. It captures by reference and is used only within this call.
    const auto valuesFilter = [&](const char* name, const QVariantList& data) {
      if (auto* create = creator<ValuesFilterCreationAction>(name)) {
        create->setData(container, group, parent, op, data, build, inverted);
        create->activate(QAction::Trigger);
      }
    };
    switch (kind) {
    case Filter::AttributeValuesFilter:
      if (auto* create = creator<CreateAttributeValuesFilterAction>("CreateAttributeValuesFilterAction")) {
        // The name and a flag come first, then each known value: an attribute Colour with Red and
        // Blue gives Colour, true, Red, Blue.
        QVariantList data{info.mName, true};
        for (const QString& value : info.mValues) data.append(value);
        create->setData(container, group, parent, op, data, build, inverted);
        create->activate(QAction::Trigger);
      }
      break;
    case Filter::DynamicAttributeValuesFilter:
      if (auto* create = creator<CreateDynamicAttributeValuesFilterAction>(
              "CreateDynamicAttributeValuesFilterAction")) {
        create->setData(container, group, parent, op,
                        Filter::DynamicAttrFilterHelper::CreateDynamicVariant(info.mName, {}, {}, {}),
                        build, inverted, false);
        create->activate(QAction::Trigger);
      }
      break;
    case Filter::RangeFilter:
      // Data in a fixed order: the name, the type as text, and the ranges as one nested entry,
      // which may be empty.
      valuesFilter("CreateRangeFilterAction",
                   {info.mName,
                    AttributesDictionnaryInterface::AttributeTypeToString(
                        static_cast<qz::qzVariant::Type>(info.mType)),
                    QVariant(InitialRanges(info))});
      break;
    case Filter::BooleanFilter:
      valuesFilter("CreateBooleanFilterAction", {info.mName, true});
      break;
    // HasFieldFilter arrives here; its data is the attribute name alone.
    default:
      valuesFilter("CreateHasFieldFilterAction", {info.mName});
      break;
    }
  }
  // Reached whether or not a filter was created, so the menu closes even when creator refused the
  // parent.
  finish(true);
}

void CreateFilterEditorWidget::on_literalButton_clicked() {
  if (auto* create = creator<CreateLiteralFilterAction>("CreateLiteralFilterAction")) {
    create->setData(getContainer(), getObjectGroupId(), filterOperator(), QVariant(),
                    buildId(), isInverted());
    create->activate(QAction::Trigger);
  }
  finish(true);
}

void CreateFilterEditorWidget::on_boxButton_clicked() {
  if (auto* create = creator<CreateBoxFilterAction>("CreateBoxFilterAction")) {
    // The selection's ids go along with the request, and an empty selection is passed on as an
    // empty list.
    create->setData(getContainer(), getObjectGroupId(), filterOperator(), selectedIds(), buildId(),
                    isInverted());
    create->activate(QAction::Trigger);
  }
  finish(true);
}

void CreateFilterEditorWidget::on_allButton_clicked() {
  if (auto* create = creator<CreateAllPartInstancesFilterAction>(
          "CreateAllPartInstancesFilterAction")) {
    create->setData(getContainer(), getObjectGroupId(), filterOperator(), buildId(),
                    isInverted());
    create->activate(QAction::Trigger);
  }
  // The search text is kept, so the next opening starts with the same narrowed lists.
  finish(false);
}

void CreateFilterEditorWidget::on_metablockButton_clicked() {
  if (auto* create =
          creator<CreateMetaBlockFilterAction>("CreateMetaBlockFilterAction")) {
    create->setData(getContainer(), getObjectGroupId(), filterOperator(), buildId(),
                    isInverted());
    create->activate(QAction::Trigger);
  }
  finish(false);
}

void CreateFilterEditorWidget::on_radiusButton_clicked() {
  if (auto* create = creator<CreateRangeFilterAction>("CreateRangeFilterAction")) {
    // The selection is read only once the action is known to be available.
    const std::vector<std::uint32_t> ids = selectedIds();
    CommonServicesInterface* services = commonServices(getEnvironment());
    const QVariantList ranges =
        services ? services->getOBBDiagonalSquaredList({ids.begin(), ids.end()}) : QVariantList();
    // Creates an ordinary range filter on a fixed attribute name, its ranges coming from the
    // selected ids. The parent is explicitly null, in keeping with the button being enabled only
    // at the root.
    create->setData(getContainer(), getObjectGroupId(), Filter::FilterId::null, filterOperator(),
                    {QStringLiteral("obbdiagonalsquared"), QStringLiteral("unknown"),
                     QVariant(ranges)},
                    buildId(), isInverted());
    create->activate(QAction::Trigger);
  }
  finish(false);
}

} // namespace kv::client
