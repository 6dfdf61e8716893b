#include <LumerisPlugin/MetaBlockEditorWidget.h>

#include "EditorForm.h"

#include <LumerisWidgets/FilterItem.h>

#include <TaskCore/FilterEditorWidgetInterface.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/GuiServicesInterface.h>
#include <TaskCore/ObjectGroupModel.h>
#include <TaskCore/RegisterMetaTypes.h>

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <list>

namespace kv::client {

/// The editor's controls, by the object names the slots bind to.
struct MetaBlockEditorForm {
  QFrame* mainFrame = nullptr;
  QPushButton* addButton = nullptr;
  QScrollArea* scrollArea = nullptr;
  QVBoxLayout* scrollLayout = nullptr;
  QPushButton* validButton = nullptr;

  void setupUi(QWidget* widget);
};

namespace {

QString tr(const char* text) { return QCoreApplication::translate("MetaBlockEditorWidget", text); }

/// The rows leave this much of the scroll area's width free (its scroll
/// bar and the layout's margins).
constexpr int cRowWidthAllowance = 18;

bool IsCompound(const Filter* filter) {
  return filter && filter->getFilterType() == Filter::FilterType{Filter::SetFilter, Filter::MetaBlockSet};
}

} // namespace

void MetaBlockEditorForm::setupUi(QWidget* widget) {
  mainFrame =
      PopupMainFrame(widget, "MetaBlockEditorWidget", QSize(438, 228), tr("MetaBlockEditorWidget"), 0);
  auto* main = static_cast<QVBoxLayout*>(mainFrame->layout());

  auto* header = NamedChild<QWidget>(mainFrame, "widget");
  auto* headerLayout = new QHBoxLayout(header);
  auto* label = NamedChild<QLabel>(header, "label");
  label->setText(tr("Compound filter"));
  addButton = NamedChild<QPushButton>(header, "addButton");
  addButton->setFixedSize(32, 32);
  addButton->setIcon(QIcon(QStringLiteral(":/icons/icons/plus.png")));
  addButton->setIconSize(QSize(20, 20));
  addButton->setToolTip(tr("Add filter"));
  addButton->setProperty("class", QStringLiteral("iconButton"));
  headerLayout->addWidget(label);
  headerLayout->addWidget(addButton);
  main->addWidget(header);

  scrollArea = NamedChild<QScrollArea>(mainFrame, "scrollArea");
  scrollArea->setFrameShape(QFrame::NoFrame);
  scrollArea->setWidgetResizable(true);
  auto* contents = NamedChild<QWidget>(scrollArea, "scrollAreaWidgetContents");
  scrollLayout = new QVBoxLayout(contents);
  scrollLayout->setObjectName(QStringLiteral("scrollLayout"));
  scrollLayout->setContentsMargins(9, 9, 9, 9);
  scrollLayout->addItem(new QSpacerItem(20, 109, QSizePolicy::Minimum, QSizePolicy::Expanding));
  scrollArea->setWidget(contents);
  main->addWidget(scrollArea);

  auto* footer = NamedChild<QFrame>(mainFrame, "headerFrame_2");
  auto* footerLayout = new QHBoxLayout(footer);
  footerLayout->setContentsMargins(0, 6, 0, 0);
  footerLayout->addItem(new QSpacerItem(286, 13, QSizePolicy::Expanding, QSizePolicy::Minimum));
  validButton = NamedChild<QPushButton>(footer, "validButton");
  validButton->setMinimumSize(28, 28);
  validButton->setIcon(QIcon(QStringLiteral(":/icons/icons/check.png")));
  validButton->setIconSize(QSize(20, 20));
  validButton->setProperty("class", QStringLiteral("iconButton"));
  validButton->setFocusPolicy(Qt::StrongFocus);
  footerLayout->addWidget(validButton);
  main->addWidget(footer);
}

MetaBlockEditorWidget::MetaBlockEditorWidget(FilterEditorEnvironment environment, QWidget* parent,
                                             Qt::WindowFlags flags)
    : CommonEditorWidget(std::move(environment), parent, flags),
      mForm(std::make_unique<MetaBlockEditorForm>()) {
  // The removals reach the rows through a queued connection.
  kv::RegisterMetaTypes();
  mForm->setupUi(getCentralWidget());
  QMetaObject::connectSlotsByName(this);
  finishPopupSetup(Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
}

MetaBlockEditorWidget::~MetaBlockEditorWidget() {
  disconnectCompound();
  // Rows still waiting for their deferred deletion are children and go
  // with the editor.
  qDeleteAll(mFilterItems);
}

void MetaBlockEditorWidget::disconnectCompound() {
  disconnect(mAddedWatch);
  disconnect(mRemovedWatch);
  disconnect(mBulkWatch);
}

void MetaBlockEditorWidget::setEditedFilter(kv::asset::Session* session,
                                            const QByteArray& containerId,
                                            const QByteArray& groupId, Filter::FilterId filterId,
                                            Filter::FilterId parentId) {
  disconnectCompound();
  CommonEditorWidget::setEditedFilter(session, containerId, groupId, filterId, parentId);
}

void MetaBlockEditorWidget::initializeEditor() {
  clearRows();
  auto* compound = dynamic_cast<FilterSet*>(getFilter());
  if (!IsCompound(compound)) return;
  // Set up again by each opening; a previous context's were let go by
  // setEditedFilter.
  disconnectCompound();
  mAddedWatch = connect(compound, &FilterSet::filterAdded, this, &MetaBlockEditorWidget::onFilterAdded);
  mRemovedWatch = connect(compound, &FilterSet::filterRemoved, this,
                          &MetaBlockEditorWidget::onSubFilterRemoved, Qt::QueuedConnection);
  mBulkWatch = connect(compound, &FilterSet::bulkChanged, this, &MetaBlockEditorWidget::onBulkChanged);
  addRows();
}

void MetaBlockEditorWidget::addRows() {
  const auto* compound = dynamic_cast<const FilterSet*>(getFilter());
  if (!IsCompound(compound)) return;
  // A copy: making a row asks the solver to recompute, which must not
  // meet a list being walked.
  const std::list<Filter*> filters = compound->getFilters();
  int position = 0;
  for (const Filter* filter : filters)
    onFilterAdded(filter->getFilterId(), position++, false, compound->getFilterId());
}

void MetaBlockEditorWidget::clearRows() {
  // A row's own click can rebuild the rows (a compound inside the compound
  // opens this editor), so a row leaves the list and the layout at once
  // and is deleted on the next turn of the event loop.
  for (FilterItem* row : mFilterItems) {
    mForm->scrollLayout->removeWidget(row);
    row->hide();
    row->deleteLater();
  }
  mFilterItems.clear();
}

void MetaBlockEditorWidget::onFilterAdded(Filter::FilterId id, int, bool, Filter::FilterId setId) {
  // The compound also relays what happens in the sets below it; only its
  // own sub-filters have a row.
  if (QByteArray(setId) != QByteArray(getFilterId())) return;
  ObjectGroupModel* model = getObjectGroupModel();
  if (!model) return;
  const FilterEditorEnvironment& environment = getEnvironment();
  auto* row = new FilterItem(environment.services ? environment.services() : nullptr, this);
  row->setFilterId(getSession(), getContainerId(), model->getContentId(), id, getFilterId());
  row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  row->show();
  connect(row, &FilterItem::editingFilterFinished, this,
          &MetaBlockEditorWidget::startUpdateFilterSolver);
  // Before the spacer that closes the list.
  mForm->scrollLayout->insertWidget(mForm->scrollLayout->count() - 1, row);
  mFilterItems.append(row);
  startUpdateFilterSolver();
  updateRowWidths();
}

void MetaBlockEditorWidget::onSubFilterRemoved(Filter::FilterId id) {
  const QByteArray removed(id);
  // Queued: the sub-filter may be back under its id by now (an undo, another
  // user's change), with a row made when it came back; that newest row
  // stays.
  const FilterItem* kept = nullptr;
  const auto* compound = dynamic_cast<const FilterSet*>(getFilter());
  const auto isRemoved = [&removed](const Filter* filter) {
    return QByteArray(filter->getFilterId()) == removed;
  };
  if (IsCompound(compound) &&
      std::any_of(compound->getFilters().begin(), compound->getFilters().end(), isRemoved)) {
    for (auto row = mFilterItems.crbegin(); row != mFilterItems.crend() && !kept; ++row)
      if (QByteArray((*row)->getFilterId()) == removed) kept = *row;
  }
  for (auto row = mFilterItems.begin(); row != mFilterItems.end();) {
    if (*row != kept && QByteArray((*row)->getFilterId()) == removed) {
      delete *row;
      row = mFilterItems.erase(row);
    } else {
      ++row;
    }
  }
  startUpdateFilterSolver();
}

void MetaBlockEditorWidget::onBulkChanged() {
  clearRows();
  addRows();
}

void MetaBlockEditorWidget::on_addButton_clicked() {
  ObjectGroupModel* model = getObjectGroupModel();
  const FilterEditorEnvironment& environment = getEnvironment();
  GuiServicesInterface* services = environment.guiServices ? environment.guiServices() : nullptr;
  FilterEditorWidgetInterface* menu =
      services ? services->getFilterEditor(Filter::FilterType{Filter::SetFilter, Filter::GenericSet})
               : nullptr;
  if (!model || !menu) return;
  menu->setEditedFilter(getSession(), getContainerId(), model->getContentId(),
                        Filter::FilterId::null, getFilterId());
  // A sub-filter of a compound excludes and is inverted.
  menu->setLayerMode(1);
  menu->showLinkedTo(mForm->addButton);
}

void MetaBlockEditorWidget::startUpdateFilterSolver() {
  ObjectGroupModel* model = getObjectGroupModel();
  if (FilterSolver* solver = model ? model->editFilterSolver() : nullptr) solver->updateSolver(false);
}

void MetaBlockEditorWidget::resizeEvent(QResizeEvent*) { updateRowWidths(); }

void MetaBlockEditorWidget::updateRowWidths() {
  const int width = mForm->scrollArea->width() - cRowWidthAllowance;
  for (FilterItem* row : mFilterItems) {
    row->setMinimumWidth(width);
    row->setMaximumWidth(width);
  }
}

} // namespace kv::client
