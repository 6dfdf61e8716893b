/*
 * Drops a list under the search field that shows either the controller's search results or earlier
 * search entries, with mShowingHistory telling the two modes apart. Mouse events of the rows and
 * key releases of the list pass through eventFilter and change the row selection;
 * onSearchResultsItemSelectionChanged then hands the selected part ids to the controller, whose
 * sync signals bring instance counts back to the rows. The action bar turns the query into a
 * filter on the active object group. Old rows must be dropped with clearResults before
 * showSearchResults adds new ones, while showHistory does that itself.
 */
#include <LumerisPlugin/SearchResultsWidget.h>

#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/ContentLookup.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/DeclarativeManager.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/LiteralMenuActionHelper.h>
#include <LumerisPlugin/OverlayWidget.h>
#include <LumerisPlugin/SearchEditWidget.h>
#include <LumerisPlugin/SearchResultController.h>
#include <LumerisPlugin/SearchResultsItem.h>
#include <LumerisPlugin/Session.h>

#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMIApplication.h>
#include <KevraneDBAdapter/GuiScriptCustomizer.h>
#include <LiveGenCore/ofBuildProperties.h>
#include <TaskCore/Container.h>
#include <TaskCore/CqlToElastic.h>
#include <TaskCore/FilterCreationActions.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/IdVectors.h>
#include <TaskCore/LayerModel.h>
#include <TaskCore/ObjectGroupModel.h>
#include <TaskCore/OrderedListModel.h>
#include <qzGlView/qzLoaderWidget.h>

#include <QContextMenuEvent>
#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QFrame>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

#include "EditorForm.h"

namespace kv::client {

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("SearchResultsWidget", text); }

// Layouts take margins and spacing from the style by default, so both are zeroed to let the frames
// touch. A null widget is allowed: the layout then has no owner until addLayout adopts it.
template <class tLayout> tLayout* Bare(QWidget* widget) {
  auto* layout = new tLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

// The style is limited to this one button by its object name, so the # selector and the child's
// name must stay the same string. Text and tool tip arrive untranslated.
QPushButton* LinkButton(QWidget* parent, const char* name, const char* text, const char* toolTip) {
  auto* button = NamedChild<QPushButton>(parent, name);
  button->setStyleSheet(QStringLiteral("#%1 { text-decoration: underline; color: #4b6896; text-align: left; }")
                            .arg(QString::fromLatin1(name)));
  button->setCursor(Qt::PointingHandCursor);
  button->setText(Tr(text));
  button->setToolTip(Tr(toolTip));
  return button;
}

QPushButton* ActionButton(QWidget* parent, const char* name, const char* icon, const QStringList& classes) {
  auto* button = NamedChild<QPushButton>(parent, name);
  button->setFixedSize(26, 26);
  button->setIcon(QIcon(QString::fromLatin1(icon)));
  button->setIconSize(QSize(20, 20));
  button->setProperty("class", classes);
  return button;
}

KevranePlugin* Plugin(const kal::qzDMIApplication* application) {
  return application ? KevranePlugin::FromApplication(application) : nullptr;
}

bool IsLayer(const ObjectGroupModel* group) {
  return group && group->getTypeName() == LayerModel::sLayerModelTypeName;
}

} // namespace

// Holds plain pointers to the children. Their Qt parents delete them, so destroying Form frees
// none of them.
struct SearchResultsWidget::Form {
  QFrame* container = nullptr;
  QFrame* headerFrame = nullptr;
  QLabel* label = nullptr;
  qz::LoaderWidget* waitWidget = nullptr;
  QPushButton* closeButton = nullptr;
  QScrollArea* scrollArea = nullptr;
  QWidget* resultsContent = nullptr;
  QVBoxLayout* rowsLayout = nullptr;
  QWidget* noResultFrame = nullptr;
  QWidget* actionFrame = nullptr;
  QPushButton* allSearchButton = nullptr;
  QPushButton* updateSearchButton = nullptr;
  QWidget* actionLayer = nullptr;
  QPushButton* discardActionButton = nullptr;
  QPushButton* keepActionButton = nullptr;

  // Builds the widget tree once and connects nothing. The object names are part of the contract:
  // connectSlotsByName matches closeButton with on_closeButton_clicked, and the style sheets
  // select by name, so renaming a child here silently cuts its click handler.
  explicit Form(QWidget* list) {
    if (list->objectName().isEmpty()) list->setObjectName(QStringLiteral("SearchResultsWidget"));
    list->resize(431, 484);
    list->setMinimumHeight(kMinimumHeight);
    list->setStyleSheet(QStringLiteral("#actionFrame{border-top:1px solid rgb(42,43,48);}\n"));
    Bare<QVBoxLayout>(list);

    container = NamedChild<QFrame>(list, "container");
    container->setFrameShape(QFrame::NoFrame);
    container->setFrameShadow(QFrame::Plain);
    container->setLineWidth(0);
    container->setProperty("class", Tr("defaultBack"));
    list->layout()->addWidget(container);
    auto* containerLayout = Bare<QVBoxLayout>(container);

    headerFrame = NamedChild<QFrame>(container, "headerFrame");
    headerFrame->setFrameShape(QFrame::NoFrame);
    auto* header = new QHBoxLayout(headerFrame);
    header->setSpacing(12);
    header->setContentsMargins(9, 3, 3, 3);
    label = NamedChild<QLabel>(headerFrame, "label");
    label->setText(Tr("Search "));
    header->addWidget(label);
    header->addItem(new QSpacerItem(305, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    waitWidget = NamedChild<qz::LoaderWidget>(headerFrame, "waitWidget");
    waitWidget->setFixedSize(20, 20);
    header->addWidget(waitWidget);
    closeButton = NamedChild<QPushButton>(headerFrame, "closeButton");
    closeButton->setFixedSize(20, 20);
    closeButton->setFocusPolicy(Qt::StrongFocus);
    closeButton->setIconSize(QSize(20, 20));
    closeButton->setStatusTip(Tr("Close search result widget"));
    header->addWidget(closeButton);
    containerLayout->addWidget(headerFrame);

    scrollArea = NamedChild<QScrollArea>(container, "scrollArea");
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setWidgetResizable(true);
    resultsContent = NamedChild<QWidget>(scrollArea, "resultsContent");
    rowsLayout = Bare<QVBoxLayout>(resultsContent);
    rowsLayout->setObjectName(QStringLiteral("verticalLayout_3"));
    // QScrollArea needs the content's layout to exist before setWidget, or the content stays
    // invisible. The call also hands over ownership of resultsContent.
    scrollArea->setWidget(resultsContent);
    containerLayout->addWidget(scrollArea);

    noResultFrame = NamedChild<QWidget>(resultsContent, "noResultFrame");
    auto* noResult = Bare<QVBoxLayout>(noResultFrame);
    noResult->setContentsMargins(0, 0, 0, 64);
    auto* pictures = Bare<QHBoxLayout>(nullptr);
    pictures->setContentsMargins(0, 0, 18, 0);
    auto* web = NamedChild<QLabel>(noResultFrame, "emptyStateIcon");
    web->setPixmap(QPixmap(QStringLiteral(":/emptyState/emptyState/search_web.png")));
    web->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pictures->addWidget(web);
    pictures->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* spider = NamedChild<QLabel>(noResultFrame, "label_2");
    spider->setPixmap(QPixmap(QStringLiteral(":/emptyState/emptyState/search_spider.png")));
    pictures->addWidget(spider);
    noResult->addLayout(pictures);
    auto* noResultLabel = NamedChild<QLabel>(noResultFrame, "noresultlabel");
    noResultLabel->setAlignment(Qt::AlignCenter);
    noResultLabel->setText(Tr("No result found"));
    noResultLabel->setProperty("class", Tr("specialText"));
    noResult->addWidget(noResultLabel);
    rowsLayout->addWidget(noResultFrame);
    // This stretch has to stay the last layout entry: it pushes the rows to the top, and
    // appendItem inserts just before it.
    rowsLayout->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    actionFrame = NamedChild<QWidget>(container, "actionFrame");
    actionFrame->setAttribute(Qt::WA_StyledBackground);
    actionFrame->setFixedHeight(32);
    auto* actions = new QHBoxLayout(actionFrame);
    actions->setSpacing(6);
    actions->setContentsMargins(9, 3, 9, 3);
    allSearchButton = LinkButton(actionFrame, "allSearchButton", "Search in all VAZ",
                                 "Start a search not limited to the current filtering");
    allSearchButton->setMinimumHeight(24);
    actions->addWidget(allSearchButton);
    updateSearchButton =
        LinkButton(actionFrame, "updateSearchButton", "Refresh search results",
                   "Filtering has changed since the last search. Restart the search to get updated results.");
    actions->addWidget(updateSearchButton);
    actions->addItem(new QSpacerItem(134, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    actionLayer = NamedChild<QWidget>(actionFrame, "actionLayer");
    auto* layer = Bare<QHBoxLayout>(actionLayer);
    discardActionButton = ActionButton(actionLayer, "discardActionButton", ":/views/views/hidden.png",
                                       {QStringLiteral("textLeftAlign"), QStringLiteral("textButton")});
    layer->addWidget(discardActionButton);
    keepActionButton =
        ActionButton(actionLayer, "keepActionButton", ":/icons/icons/filter_literal.png", {QStringLiteral("iconButton")});
    layer->addWidget(keepActionButton);
    actions->addWidget(actionLayer);
    containerLayout->addWidget(actionFrame);
  }
};

// Form must be complete before connectSlotsByName runs, since that call wires only children that
// already exist. The filter on menuFrame lets the list follow a resized menu, and the filter on
// the widget itself catches its key releases.
SearchResultsWidget::SearchResultsWidget(kal::qzDMIApplication* application, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mForm(std::make_unique<Form>(this)), mApplication(application) {
  QMetaObject::connectSlotsByName(this);
  mForm->noResultFrame->hide();
  mForm->waitWidget->hide();
  mForm->headerFrame->hide();
  if (KevranePlugin* plugin = Plugin(mApplication)) {
    if (KevraneWidget* main = plugin->editKevraneWidget())
      if (auto* menuFrame = main->findChild<QWidget*>(QStringLiteral("menuFrame"))) menuFrame->installEventFilter(this);
    if (Context* context = plugin->editContext()) {
      connect(context, &ContextInterface::activeVisibilityChanged, this, &SearchResultsWidget::onVisibilityChanged);
      connect(context, &ContextInterface::activeObjectGroupChanged, this, &SearchResultsWidget::updateActionButtons);
    }
  }
  installEventFilter(this);
  mShowingHistory = false;
  mForm->actionFrame->show();
  updateActionFrame();
}

SearchResultsWidget::~SearchResultsWidget() { clearResults(); }

SearchResultController* SearchResultsWidget::getSearchResultController() const {
  KevranePlugin* plugin = Plugin(mApplication);
  KevraneDisplay* display = plugin ? plugin->editKevraneDisplay() : nullptr;
  return display ? display->editSearchResultController() : nullptr;
}

// Inserts at count() - 1, in front of the closing stretch. With only noResultFrame and the stretch
// present, count() is 2 and the first row lands at index 1, the next at 2, so layout order equals
// mItems order. An unfiltered row still counts for the height and the arrow keys, but
// filterRowEvent never sees its clicks.
void SearchResultsWidget::appendItem(SearchResultsItem* item, bool filtered) {
  if (filtered) item->installEventFilter(this);
  mItems.push_back(item);
  mForm->rowsLayout->insertWidget(mForm->rowsLayout->count() - 1, item);
}

// Appends to whatever mItems holds, so clearResults must have run since the last fill. Without a
// controller only the action bar is updated.
void SearchResultsWidget::showSearchResults() {
  // Results bring the action bar back, also when no history list was shown
  // since the last results hid it; the answer below decides whether it stays.
  mShowingHistory = false;
  mForm->actionFrame->show();
  updateActionFrame();
  SearchResultController* controller = getSearchResultController();
  if (!controller) return;
  connect(controller, &SearchResultController::beginPartInstancesSync, this,
          &SearchResultsWidget::onSearchResultCtrlBeginSync, Qt::UniqueConnection);
  connect(controller, &SearchResultController::partInstancesSyncDone, this,
          &SearchResultsWidget::onSearchResultCtrlSyncDone, Qt::UniqueConnection);
  const std::list<kv::PartResult>& results = controller->getSearchResults();
  const auto count = results.size();
  mForm->noResultFrame->setVisible(count == 0);
  mForm->allSearchButton->setVisible(controller->isSearchOnlyInVisible());
  mForm->updateSearchButton->hide();
  if (count == 0) {
    mForm->actionLayer->hide();
  } else {
    updateActionButtons();
    KevranePlugin* plugin = Plugin(mApplication);
    GuiScriptCustomizer* customizer = plugin ? plugin->editScriptCustomizer() : nullptr;
    for (const kv::PartResult& result : results) {
      auto* item = new SearchResultsItem(this);
      // Declared inside the loop so that a row for which the customizer gives nothing falls back
      // to documentName instead of keeping the text of the row before.
      QString label;
      QString literal;
      if (customizer) customizer->searchGetResultLabel(result.metadata, label, literal);
      if (label.isEmpty()) label = result.documentName;
      item->setData(label, literal, result.partId, result.highlights, result.inVisibilityContext, false);
      if (result.partId == mLastSelectedPartId) item->setSelected(true);
      appendItem(item, true);
    }
    // A full page is taken as a sign that there may be more, so exactly kPageSize results also get
    // the "..." row. It carries no part id and gets no event filter.
    if (count == kPageSize) {
      auto* more = new SearchResultsItem(this);
      more->setData(QStringLiteral("..."), QString(), kv::tPartId(), {}, true, false);
      appendItem(more, false);
    }
  }
  if (!mItems.empty()) onSearchResultsItemSelectionChanged();
  updateActionFrame();
  adjustHeight();
}

// The mode flag makes filterRowEvent and filterKey treat a row as a query text instead of a part.
// Rows therefore carry only their label, which sendToSearchField reads back; part id and literal
// stay empty. Without entries the no-result frame is shown.
void SearchResultsWidget::showHistory(const QStringList& entries) {
  if (!mShowingHistory) {
    mShowingHistory = true;
    mForm->actionFrame->hide();
    updateActionFrame();
  }
  clearResults();
  mForm->noResultFrame->setVisible(entries.isEmpty());
  for (const QString& entry : entries) {
    auto* item = new SearchResultsItem(this);
    item->setData(entry, QString(), kv::tPartId(), {}, true, true);
    appendItem(item, true);
  }
  adjustHeight();
}

// Empties the list, resets the keyboard position and has the controller clear its results too. The
// sync signals are disconnected until showSearchResults connects them again. mLastSelectedPartId
// survives, which lets the next results select the same part once more.
void SearchResultsWidget::clearResults() {
  mCurrentIndex = -1;
  mForm->waitWidget->hide();
  // A row may be inside its own event: a history entry's press runs the
  // search that clears the list. Rows therefore go once control is back in
  // the event loop, out of sight and out of the layout until then.
  for (SearchResultsItem* item : mItems) {
    item->hide();
    mForm->rowsLayout->removeWidget(item);
    item->deleteLater();
  }
  // Emptied at once, while the rows still await deletion, so filterRowEvent no longer finds an old
  // row and ignores its events.
  mItems.clear();
  if (SearchResultController* controller = getSearchResultController()) {
    controller->clearResults(true);
    disconnect(controller, &SearchResultController::beginPartInstancesSync, this,
               &SearchResultsWidget::onSearchResultCtrlBeginSync);
    disconnect(controller, &SearchResultController::partInstancesSyncDone, this,
               &SearchResultsWidget::onSearchResultCtrlSyncDone);
  }
  KevranePlugin* plugin = Plugin(mApplication);
  KevraneWidget* main = plugin ? plugin->editKevraneWidget() : nullptr;
  DeclarativeManager* declarative = main ? main->getDeclarativeManager() : nullptr;
  if (OverlayWidget* overlay = declarative ? declarative->getOverlayWidget() : nullptr) overlay->clearToastMessage();
  updatePosition();
}

void SearchResultsWidget::resetLastSelectedPart() { mLastSelectedPartId = kv::tPartId(); }

// Resetting mAllSelected makes the next Ctrl+A select all rows rather than deselect them.
void SearchResultsWidget::clearItemSelection() {
  mAllSelected = false;
  for (SearchResultsItem* item : mItems) item->setSelected(false);
  onSearchResultsItemSelectionChanged();
}

// QScrollArea leaves key releases unhandled, so they travel up the parents to this widget, where
// eventFilter picks them up. Keyboard focus takes effect only in an active window, hence the
// activation.
void SearchResultsWidget::focusResults() {
  mForm->scrollArea->setFocus(Qt::OtherFocusReason);
  activateWindow();
}

// Stores the group id and the query on the buttons. A click then acts on the pair stored here, not
// on what the context holds at that moment, so this must run again whenever either changes: the
// constructor connects it to the active group, and showSearchResults calls it for new results.
void SearchResultsWidget::updateActionButtons() {
  KevranePlugin* plugin = Plugin(mApplication);
  Session* session = plugin ? plugin->editSession() : nullptr;
  Context* context = plugin ? plugin->editContext() : nullptr;
  SearchResultController* controller = getSearchResultController();
  if (!session || !context || !controller) return;
  const QString literal = controller->getSearchText();
  const QByteArray groupId = context->getActiveObjectGroupId();
  if (groupId.isEmpty()) {
    mForm->actionLayer->hide();
    updateActionFrame();
    return;
  }
  mForm->actionLayer->show();
  updateActionFrame();
  kv::asset::Container* container = session->getContainer(context->getActiveTaskId());
  const ObjectGroupModel* group = container ? container->getContent<ObjectGroupModel>(groupId) : nullptr;
  if (!group) return;
  // The literal is the user's query, shown as it is, never as markup.
  const auto toolTip = [&literal](const QString& text) { return Qt::convertFromPlainText(text.arg(literal)); };
  if (IsLayer(group)) {
    mForm->keepActionButton->setToolTip(toolTip(QCoreApplication::translate("", "Keep \"%1\" search results")));
    mForm->discardActionButton->setToolTip(
        toolTip(QCoreApplication::translate("", "  Discard \"%1\" search results")));
  } else {
    mForm->keepActionButton->setToolTip(toolTip(QCoreApplication::translate("", "Add \"%1\" search results")));
  }
  mForm->discardActionButton->hide();
  for (QPushButton* button : {mForm->keepActionButton, mForm->discardActionButton}) {
    button->setProperty("targetGroupId", groupId);
    button->setProperty("literal", literal);
  }
}

void SearchResultsWidget::on_closeButton_clicked() {
  clearResults();
  hide();
  mCurrentIndex = -1;
}

// A filter of a watched layer has changed, so the list may no longer match what is visible. The
// button stays until showSearchResults hides it.
void SearchResultsWidget::onVisibilitySolverChanged() { mForm->updateSearchButton->show(); }

// Sends the full selection each time, not the change, so deselecting the last row sends an empty
// vector. Ids are grouped by type, then sorted and made unique, so a part behind two rows is
// located once.
void SearchResultsWidget::onSearchResultsItemSelectionChanged() {
  SearchResultController* controller = getSearchResultController();
  if (!controller) return;
  kv::tPIDVector parts;
  for (const SearchResultsItem* item : mItems) {
    if (!item->isSelected()) continue;
    const kv::tPartId id = item->getPartId();
    parts.editList(id.type()).push_back(id.value());
  }
  parts.allSortAndRemoveDuplicated();
  controller->locateParts(parts);
}

void SearchResultsWidget::onSearchResultCtrlBeginSync() { mForm->waitWidget->show(); }

// Only selected rows are updated, since only their parts were sent to locateParts. The start
// values of -1 reach the row if the controller leaves them unset.
void SearchResultsWidget::onSearchResultCtrlSyncDone() {
  if (SearchResultController* controller = getSearchResultController()) {
    for (SearchResultsItem* item : mItems) {
      if (!item->isSelected()) continue;
      int located = -1;
      int notDisplayable = -1;
      bool tooMany = false;
      controller->getInstanceCounts(item->getPartId(), located, notDisplayable, tooMany);
      item->setInstanceCounts(located, notDisplayable, tooMany);
    }
  }
  mForm->waitWidget->hide();
}

void SearchResultsWidget::on_keepActionButton_clicked() {
  applyResultsToGroup(true, mForm->keepActionButton->property("targetGroupId").toByteArray(),
                      mForm->keepActionButton->property("literal").toString());
}

void SearchResultsWidget::on_discardActionButton_clicked() {
  applyResultsToGroup(false, mForm->discardActionButton->property("targetGroupId").toByteArray(),
                      mForm->discardActionButton->property("literal").toString());
}

// The button is hidden before the signal: a directly connected receiver may search again at once,
// and showSearchResults then sets the button anew. Hiding it afterwards would undo that.
void SearchResultsWidget::on_allSearchButton_clicked() {
  mForm->allSearchButton->hide();
  updateActionFrame();
  emit toggleSearchOnlyinVisible();
}

void SearchResultsWidget::on_updateSearchButton_clicked() { emit triggerSearch(); }

// Works on the layers of the stored mTaskId and mVisibilityId, not on the current context, and
// skips layers without a solver. The parameter hides QObject::connect, which is why the calls
// below are written in full.
void SearchResultsWidget::watchVisibilityLayers(bool connect) {
  KevranePlugin* plugin = Plugin(mApplication);
  Session* session = plugin ? plugin->editSession() : nullptr;
  if (!session || mVisibilityId.isEmpty() || mTaskId.isEmpty()) return;
  kv::asset::Container* container = session->getContainer(mTaskId);
  const auto* visibility = container ? getContentAndDependencies<OrderedListModel<LayerModel>>(*container, mVisibilityId) : nullptr;
  if (!visibility) return;
  for (const QByteArray& layerId : visibility->getContentList()) {
    const LayerModel* layer = container->getContent<LayerModel>(layerId);
    const FilterSolver* solver = layer ? layer->getFilterSolver() : nullptr;
    if (!solver) continue;
    if (connect)
      QObject::connect(solver, &FilterSolver::solverChanged, this, &SearchResultsWidget::onVisibilitySolverChanged,
                       Qt::UniqueConnection);
    else
      QObject::disconnect(solver, &FilterSolver::solverChanged, this, &SearchResultsWidget::onVisibilitySolverChanged);
  }
}

// The old layers are disconnected while mTaskId and mVisibilityId still name them, and the new
// ones connected once both are replaced. The task id is stored because the active task may have
// changed by the time the old layers must be found again.
void SearchResultsWidget::onVisibilityChanged(const QByteArray& pVisibilityId) {
  if (pVisibilityId == mVisibilityId) return;
  KevranePlugin* plugin = Plugin(mApplication);
  Context* context = plugin ? plugin->editContext() : nullptr;
  if (!context) return;
  watchVisibilityLayers(false);
  mTaskId = context->getActiveTaskId();
  mVisibilityId = pVisibilityId;
  watchVisibilityLayers(true);
}

// Hands the query itself to the filter action, not the rows or their selection. A layer gets an
// Exclusion filter, any other group a Union filter, and keep reaches the action only for a layer.
// A missing session, context, group or action ends the call without effect.
void SearchResultsWidget::applyResultsToGroup(bool keep, const QByteArray& groupId, const QString& literal) {
  KevranePlugin* plugin = Plugin(mApplication);
  Session* session = plugin ? plugin->editSession() : nullptr;
  Context* context = plugin ? plugin->editContext() : nullptr;
  if (!session || !context) return;
  kv::asset::Container* container = session->getContainer(context->getActiveTaskId());
  if (!container || groupId.isEmpty()) return;
  const ObjectGroupModel* group = container->getContent<ObjectGroupModel>(groupId);
  if (!group) return;
  const bool layer = IsLayer(group);
  CommonServices* services = plugin->editCommonServices();
  QByteArray buildId;
  if (const of::ofBuildProperties* build = services ? services->getBuildProperties() : nullptr)
    buildId = QByteArray::fromStdString(build->getBuildId());
  QString translated;
  CqlToElastic translator(services ? services->getAttributesDictionnary() : nullptr, QString(), nullptr);
  translator.translateCqlKeys(literal, translated, true);
  kal::kalActionManager* actions = mApplication->getActionManager();
  auto* create = actions ? qobject_cast<CreateLiteralFilterAction*>(actions->getActionByName("CreateLiteralFilterAction"))
                         : nullptr;
  if (!create) return;
  create->setData(container, groupId, layer ? Filter::Exclusion : Filter::Union, QVariant(translated), buildId,
                  layer && keep);
  create->activate(QAction::Trigger);
}

// Can only hide the bar, so callers that need it must show it first. It stays for a search limited
// to visible parts, even one without results, or when there are both results and an active group.
// Twenty results with no limit and no active group hide it. isHidden tells the frame's own state,
// so the test also works while the whole list is off screen.
void SearchResultsWidget::updateActionFrame() {
  SearchResultController* controller = getSearchResultController();
  KevranePlugin* plugin = Plugin(mApplication);
  Context* context = plugin ? plugin->editContext() : nullptr;
  const bool results = controller && !controller->getSearchResults().empty();
  const bool visibleOnly = controller && controller->isSearchOnlyInVisible();
  const bool group = context && !context->getActiveObjectGroupId().isEmpty();
  if (!mForm->actionFrame->isHidden() && !visibleOnly && !(results && group)) {
    mForm->actionFrame->hide();
    adjustHeight();
  }
}

// Takes kRowHeight per row but at least kMinimumHeight, or the size hint of the no-result frame
// when there are no rows, adds the action bar and caps the sum at a share of the graphics view.
// Rows beyond the cap are reached by scrolling. updatePosition comes last because it replaces the
// width.
void SearchResultsWidget::adjustHeight() {
  int wanted = mItems.empty() ? mForm->noResultFrame->sizeHint().height()
                              : std::max(kMinimumHeight, kRowHeight * int(mItems.size()));
  if (!mForm->actionFrame->isHidden()) wanted += mForm->actionFrame->height();
  KevranePlugin* plugin = Plugin(mApplication);
  if (QGraphicsView* view = plugin ? plugin->getGraphicsView() : nullptr)
    wanted = std::min(wanted, int(kMaximumViewShare * float(view->height())));
  resize(width(), wanted);
  updatePosition();
}

// Gives the list the field's width and keeps its height. The bottom of a QRect is the last pixel
// row inside it, so for a field 24 pixels high it is 23, and the offset of 2 starts the list at
// 25, leaving one row free. Global coordinates link the two because the list's parent need not be
// the main widget.
void SearchResultsWidget::updatePosition() {
  KevranePlugin* plugin = Plugin(mApplication);
  KevraneWidget* main = plugin ? plugin->editKevraneWidget() : nullptr;
  SearchEditWidget* field = main ? main->getSearchEditWidget() : nullptr;
  if (!field) return;
  const QPoint corner = field->mapTo(main, field->rect().bottomLeft()) + QPoint(0, 2);
  move(parentWidget() ? parentWidget()->mapFromGlobal(main->mapToGlobal(corner)) : corner);
  resize(field->width(), height());
}

// Returns null when mCurrentIndex is out of range, as after clearResults. Scrolling happens only
// when the row was not selected yet; deselectOthers clears the current row as well, so with it the
// row is brought into view each time.
SearchResultsItem* SearchResultsWidget::selectCurrentItem(bool deselectOthers) {
  if (deselectOthers)
    for (SearchResultsItem* item : mItems) item->setSelected(false);
  if (mCurrentIndex < 0 || mCurrentIndex >= int(mItems.size())) return nullptr;
  SearchResultsItem* item = mItems[std::size_t(mCurrentIndex)];
  if (!item->isSelected()) {
    item->setSelected(true);
    mForm->scrollArea->ensureWidgetVisible(item, 50, 50);
  }
  return item;
}

// With run false only the text changes, which lets the arrow keys preview a history entry. With
// run true the search starts at once.
void SearchResultsWidget::sendToSearchField(const SearchResultsItem* item, bool run) {
  KevranePlugin* plugin = Plugin(mApplication);
  KevraneWidget* main = plugin ? plugin->editKevraneWidget() : nullptr;
  SearchEditWidget* field = main ? main->getSearchEditWidget() : nullptr;
  if (!field) return;
  field->setSearchText(item->getLabel());
  if (run) field->search();
}

// Returns true when the event must not reach the row. History rows run their query on press;
// result rows change the selection on release and still receive that release themselves.
bool SearchResultsWidget::filterRowEvent(SearchResultsItem* item, QEvent* event) {
  const int index = int(std::find(mItems.begin(), mItems.end(), item) - mItems.begin());
  if (index >= int(mItems.size())) return false;
  if (mShowingHistory) {
    if (event->type() != QEvent::MouseButtonPress) return false;
    mCurrentIndex = index;
    for (SearchResultsItem* other : mItems)
      if (other != item) other->setSelected(false);
    // This search can clear mItems, so index and selection are settled before it and nothing
    // touches the list afterwards.
    sendToSearchField(item, true);
    return true;
  }
  if (event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const auto selectedBefore =
        std::count_if(mItems.begin(), mItems.end(), [](const SearchResultsItem* row) { return row->isSelected(); });
    const bool wasSelected = item->isSelected();
    const auto deselectOthers = [&] {
      for (SearchResultsItem* other : mItems)
        if (other != item) other->setSelected(false);
    };
    if (mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::ControlModifier)) {
      item->setSelected(!wasSelected);
    } else if (mouse->button() == Qt::LeftButton) {
      deselectOthers();
      // A plain click on the only selected row deselects it: the count taken beforehand is 1 and
      // wasSelected is true. With three rows selected the count is 3, so the clicked one remains
      // as the single selection.
      item->setSelected(selectedBefore >= 2 || !wasSelected);
    } else if (mouse->button() == Qt::RightButton) {
      // A right click inside a selection keeps it, so the context menu acts on all of it; outside,
      // only this row is selected.
      if (!wasSelected) deselectOthers();
      item->setSelected(true);
    } else {
      item->setSelected(false);
    }
    if (item->isSelected()) {
      // Remembered by part id, since an index loses its meaning in the next result list.
      mLastSelectedPartId = item->getPartId();
      mCurrentIndex = index;
    }
    onSearchResultsItemSelectionChanged();
    return false;
  }
  if (event->type() == QEvent::ContextMenu) {
    QString text;
    QString title;
    // Joins the literals of the selected rows: A, B and C give "A or B or C" under the title
    // "selected parts", while a single row keeps its own displayed text. Rows without a literal
    // are left out, and if none has one no menu opens.
    for (const SearchResultsItem* row : mItems) {
      if (!row->isSelected() || row->getLiteral().isEmpty()) continue;
      if (text.isEmpty()) {
        text = row->getLiteral();
        title = row->getDisplayedText();
      } else {
        text += QStringLiteral(" or ") + row->getLiteral();
        title = Tr("selected parts");
      }
    }
    if (text.isEmpty()) return false;
    LiteralMenuActionHelper helper(mApplication, title, text, QString(), QString(), QVariant(), 3, {});
    QMenu menu;
    if (helper.addMenuActions(&menu, false)) {
      helper.onActionTriggered(menu.exec(QCursor::pos()));
      event->accept();
      return true;
    }
  }
  return false;
}

// Holding Ctrl keeps the other rows selected, so the arrow keys can extend a selection. In history
// mode a row stands for one query, so Ctrl has no effect there.
bool SearchResultsWidget::filterKey(QEvent* event) {
  const auto* key = static_cast<QKeyEvent*>(event);
  const bool control = key->modifiers() & Qt::ControlModifier;
  const bool deselectOthers = mShowingHistory || !control;
  switch (key->key()) {
  case Qt::Key_A:
    if (control && !mShowingHistory) {
      for (SearchResultsItem* item : mItems) item->setSelected(!mAllSelected);
      mAllSelected = !mAllSelected;
      onSearchResultsItemSelectionChanged();
    }
    return false;
  case Qt::Key_Escape:
    hide();
    return false;
  case Qt::Key_Return:
  case Qt::Key_Enter: {
    SearchResultsItem* item = selectCurrentItem(deselectOthers);
    if (!mShowingHistory) {
      onSearchResultsItemSelectionChanged();
      return false;
    }
    if (item) sendToSearchField(item, true);
    return true;
  }
  case Qt::Key_Up:
  case Qt::Key_Down: {
    // Both ends stop without wrapping, and the key is still consumed. From -1 with three rows,
    // Down goes to 0, 1 and 2 and then stays, while Up does nothing below index 1. In an empty
    // list Down compares -1 with -1 and stops too.
    if (key->key() == Qt::Key_Up) {
      if (mCurrentIndex < 1) return true;
      --mCurrentIndex;
    } else {
      if (mCurrentIndex >= int(mItems.size()) - 1) return true;
      ++mCurrentIndex;
    }
    if (!mShowingHistory) {
      selectCurrentItem(deselectOthers);
      onSearchResultsItemSelectionChanged();
    } else if (SearchResultsItem* item = selectCurrentItem(true)) {
      sendToSearchField(item, false);
    }
    return true;
  }
  default:
    return false;
  }
}

// Serves three kinds of watched object: the rows, this widget and the main widget's menuFrame,
// whose resizing can move the search field. What a handler does not consume goes on to the base
// class.
bool SearchResultsWidget::eventFilter(QObject* watched, QEvent* event) {
  if (auto* item = dynamic_cast<SearchResultsItem*>(watched)) {
    if (filterRowEvent(item, event)) return true;
  } else if (watched == this && event->type() == QEvent::KeyRelease) {
    if (filterKey(event)) return true;
  } else if (event->type() == QEvent::Resize && watched->objectName() == QLatin1String("menuFrame")) {
    updatePosition();
  }
  return QWidget::eventFilter(watched, event);
}

} // namespace kv::client
