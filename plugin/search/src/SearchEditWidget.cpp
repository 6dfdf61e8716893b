/*
 * Drives a search field that serves two kinds of search: parts, through an asynchronous solver,
 * and tasks, through a cloud action while the catalogue is visible. Text edits lead to
 * showHistory, Enter leads to on_searchEdit_returnPressed, and the solver's answer comes back in
 * onSearchResultAvailable, which fills the result controller and shows the floating results
 * widget. The enabled state of the line edit is shared state: disabled means a part search is
 * awaited, and resetSearchState ends that wait. An event filter passes navigation keys on to the
 * results widget while the keyboard focus stays in the field, and a hover timer swaps short tool
 * tips for long help.
 */
#include <LumerisPlugin/SearchEditWidget.h>

#include <LumerisPlugin/CloudSearchAction.h>
#include <LumerisPlugin/ConsultationTask.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/DeclarativeManager.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/SearchResultController.h>
#include <LumerisPlugin/SearchResultsWidget.h>
#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/SessionWidget.h>

#include "PluginLog.h"

#include <3DAvaviSearch/SearchLineEdit.h>
#include <KalKernel/kalActionManager.h>
#include <KalKernel/kalSearchCompleter.h>
#include <KalKernel/qzDMIApplication.h>
#include <KevraneDBAdapter/GuiScriptCustomizer.h>
#include <KevraneDBAdapter/ImplementationFactory.h>
#include <TaskCore/ConfContext.h>
#include <TaskCore/UseCaseSearchParts.h>
#include <TaskCore/UseCaseSolver.h>
#include <qzGlView/qzLoaderWidget.h>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTextDocument>
#include <QTimerEvent>
#include <QToolTip>

#include "EditorForm.h"

namespace kv::client {

namespace {

// Translations are looked up by context, so the two helpers are not interchangeable: a text
// registered under one context and requested under the other comes back untranslated.
QString TrField(const char* text) { return QCoreApplication::translate("kvSearchEditWidget", text); }
QString TrForm(const char* text) { return QCoreApplication::translate("SearchEditWidget", text); }

// Passing the widget to the constructor installs the layout on it and gives the widget ownership.
// Zero margins and spacing let the nested frames fill one another without gaps.
template <class tLayout> tLayout* Bare(QWidget* widget, const char* name) {
  auto* layout = new tLayout(widget);
  layout->setObjectName(QString::fromLatin1(name));
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

// NoFocus matters here: a click on the button leaves the keyboard focus in the line edit, so no
// FocusOut reaches filterSearchEdit and the history list is not closed by the click.
QPushButton* FieldButton(QWidget* parent, const char* name, const char* icon, int iconSize) {
  auto* button = NamedChild<QPushButton>(parent, name);
  button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
  button->setMinimumWidth(36);
  button->setFocusPolicy(Qt::NoFocus);
  button->setIcon(QIcon(QString::fromLatin1(icon)));
  button->setIconSize(QSize(iconSize, iconSize));
  button->setProperty("class", QStringLiteral("iconButton"));
  return button;
}

const char* const cStyleSheet =
    "QCheckBox::indicator { width: 10px; height: 24px; padding: 3px 3px; }\n"
    "QCheckBox::indicator:unchecked { image: url(:/icons/icons/toggle_vertical_off.png); }\n"
    "QCheckBox::indicator:checked { image: url(:/icons/icons/toggle_vertical_on.png); }\n";

// The help tool tips: a title, the tool's heading and what to do.
QString Help(const char* title, const char* body) {
  // Both arguments are lookup keys as well as English texts. They must match the literals
  // registered for the "SearchEditWidget" context, otherwise the tip falls back to English.
  return QStringLiteral("<html><head/><body><p><span style=\" font-size:9pt; font-weight:600;\">") + TrForm(title) +
         QStringLiteral("</span></p><p><span style=\" font-size:9pt; font-weight:600; text-decoration: underline;\">") +
         TrForm("Search tool") + QStringLiteral("</span></p>") + TrForm(body) + QStringLiteral("</body></html>");
}

// QT_TRANSLATE_NOOP marks the text for extraction and leaves it unchanged; the translation takes
// place when Help passes it to TrForm. Its context therefore has to stay the one TrForm uses.
const char* const cTaskSearchHelp = QT_TRANSLATE_NOOP(
    "SearchEditWidget",
    "<p><span style=\" font-size:9pt; text-decoration: underline;\">Simple search</span></p>"
    "<p><span style=\" font-size:9pt;\">Type the value and press [Enter] to search in the names and descriptions of "
    "the tasks.<br />Example: abc gives every task containing abc.<br />The value is not case sensitive.</span></p>");
const char* const cHistoryHelp = QT_TRANSLATE_NOOP(
    "SearchEditWidget",
    "<p><span style=\" font-size:9pt; text-decoration: underline;\">Exploiting history results</span></p>"
    "<p><span style=\" font-size:9pt;\">In the history list:<br />- select an entry with a left click or "
    "[enter]<br />- previous or next entry with [up] or [down]<br />- close the list with [escape]</span></p>");
const char* const cSearchHelp = QT_TRANSLATE_NOOP(
    "SearchEditWidget",
    "<p><span style=\" font-size:9pt; text-decoration: underline;\">Simple search</span></p>"
    "<p><span style=\" font-size:9pt;\">Type the value and press [Enter] to search in the names and metadata values "
    "of the parts.<br />Example: abc gives every part containing abc.<br />The value is not case "
    "sensitive.</span></p>"
    "<p><span style=\" font-size:9pt; text-decoration: underline;\">Advanced search</span></p>"
    "<p><span style=\" font-size:9pt;\">- quotes for a value with spaces: \"a b\"<br />- a key after a colon, case "
    "sensitive: name:abc<br />- a key, a single equals sign and a value for a wide (containing) match: "
    "name=abc<br />- a double equals sign for an exact match: name==abc<br />- &lt;, &lt;=, &gt;, &gt;= for numbers: "
    "mass&gt;10<br />- 'and', 'or' and parentheses to combine criteria: (name=abc or name=def) and "
    "mass&lt;=10</span></p>");
// The $NON_CONSULT_TASK$ mark has to survive translation literally, because updateToolTips
// searches for it and replaces it according to the active task.
const char* const cResultsHelp = QT_TRANSLATE_NOOP(
    "SearchEditWidget",
    "<p><span style=\" font-size:9pt; text-decoration: underline;\">Exploiting search results</span></p>"
    "<p><span style=\" font-size:9pt;\">In the list:<br />- highlight a part and show its call-out with a left "
    "click or [enter]<br />- previous or next part with [up] or [down]<br />- several parts with [ctrl] + [up] or "
    "[down]<br />- select or unselect all with [ctrl+A]<br />- close with [escape]<br />In the 3D view, on a "
    "call-out:<br />- select the parts with a left click<br />- centre the camera on the item with a double left "
    "click<br />- reorient the camera to the item with a middle click<br />$NON_CONSULT_TASK$</span></p>");

// The lookups below run again at each use instead of being cached, and a null link anywhere in the
// chain gives null. Callers test the result and skip the step that needs it.
KevranePlugin* Plugin(const kal::qzDMIApplication* application) {
  return application ? KevranePlugin::FromApplication(application) : nullptr;
}

SearchResultController* Controller(const kal::qzDMIApplication* application) {
  KevranePlugin* plugin = Plugin(application);
  KevraneDisplay* display = plugin ? plugin->editKevraneDisplay() : nullptr;
  return display ? display->editSearchResultController() : nullptr;
}

SessionWidget* Catalogue(const kal::qzDMIApplication* application) {
  KevranePlugin* plugin = Plugin(application);
  KevraneWidget* main = plugin ? plugin->editKevraneWidget() : nullptr;
  DeclarativeManager* declarative = main ? main->getDeclarativeManager() : nullptr;
  return declarative ? declarative->getSessionWidget() : nullptr;
}

// The action is found by its registered name and then cast, so an action of another type under
// that name also gives null.
CloudSearchAction* CloudSearch(const kal::qzDMIApplication* application) {
  kal::kalActionManager* actions = application ? application->getActionManager() : nullptr;
  return actions ? qobject_cast<CloudSearchAction*>(actions->getActionByName("CloudSearchAction")) : nullptr;
}

} // namespace

// Builds the widget tree of the field and keeps plain pointers into it. The widgets belong to
// their Qt parents, so Form deletes nothing itself.
struct SearchEditWidget::Form {
  QFrame* frame = nullptr;
  QWidget* styleFrame = nullptr;
  QCheckBox* mCheckBoxOnlyInVisible = nullptr;
  kal::SearchLineEdit* searchEdit = nullptr;
  qz::LoaderWidget* waitWidget = nullptr;
  QLabel* resultCptLabel = nullptr;
  QLabel* warningLabel = nullptr;
  QPushButton* searchButton = nullptr;
  QPushButton* cancelButton = nullptr;

  // The names handed out here are part of the wiring: connectSlotsByName matches slots such as
  // on_searchEdit_textChanged and on_cancelButton_clicked against object names. Renaming a child
  // without its slot silently disconnects it.
  explicit Form(QWidget* field) {
    if (field->objectName().isEmpty()) field->setObjectName(QStringLiteral("SearchEditWidget"));
    field->resize(534, 34);
    field->setWindowTitle(TrForm("SearchEditWidget"));
    field->setStyleSheet(QString::fromLatin1(cStyleSheet));
    auto* outer = Bare<QHBoxLayout>(field, "horizontalLayout");

    frame = NamedChild<QFrame>(field, "SearchEditWidgetFrame");
    frame->setFrameShape(QFrame::NoFrame);
    frame->setFrameShadow(QFrame::Plain);
    frame->setLineWidth(0);
    frame->setProperty("class", QStringLiteral("defaultBack"));
    outer->addWidget(frame);
    auto* frameLayout = Bare<QHBoxLayout>(frame, "horizontalLayout_2");

    styleFrame = NamedChild<QWidget>(frame, "styleFrame");
    styleFrame->setMaximumHeight(36);
    styleFrame->setProperty("class", QStringLiteral("searchContainer"));
    frameLayout->addWidget(styleFrame);
    auto* row = Bare<QHBoxLayout>(styleFrame, "horizontalLayout_3");
    // Replaces the zero margins set by Bare with 3 pixels on the left.
    row->setContentsMargins(3, 0, 0, 0);

    mCheckBoxOnlyInVisible = NamedChild<QCheckBox>(styleFrame, "mCheckBoxOnlyInVisible");
    mCheckBoxOnlyInVisible->setToolTip(TrForm("Search only in visible objects ( if active )"));
    row->addWidget(mCheckBoxOnlyInVisible);
    searchEdit = NamedChild<kal::SearchLineEdit>(styleFrame, "searchEdit");
    searchEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    searchEdit->setPlaceholderText(TrForm("Search"));
    // This layout lies inside the line edit itself; the stretch pushes the wait indicator to the
    // right end, over the text area.
    auto* inner = Bare<QHBoxLayout>(searchEdit, "horizontalLayout1");
    inner->addStretch();
    waitWidget = NamedChild<qz::LoaderWidget>(searchEdit, "waitWidget");
    waitWidget->setFixedSize(20, 20);
    inner->addWidget(waitWidget);
    row->addWidget(searchEdit);
    resultCptLabel = NamedChild<QLabel>(styleFrame, "resultCptLabel");
    resultCptLabel->setStyleSheet(QStringLiteral("padding-right:3px;"));
    resultCptLabel->setText(TrForm("49+ results"));
    resultCptLabel->setProperty("class", QStringLiteral("textHint"));
    row->addWidget(resultCptLabel);
    warningLabel = NamedChild<QLabel>(styleFrame, "warningLabel");
    warningLabel->setFixedSize(22, 22);
    warningLabel->setPixmap(QPixmap(QStringLiteral(":/icons/icons/warning.png")));
    warningLabel->setScaledContents(true);
    warningLabel->setAlignment(Qt::AlignCenter);
    row->addWidget(warningLabel);
    searchButton = FieldButton(styleFrame, "searchButton", ":/icons/icons/search.png", 22);
    row->addWidget(searchButton);
    cancelButton = FieldButton(styleFrame, "cancelButton", ":/icons/icons/close.png", 20);
    row->addWidget(cancelButton);

    // The design-time help texts, kept by the field.
    searchButton->setToolTip(Help("Search for parts", cSearchHelp));
    // The two labels merely carry the task and history help for a moment: the constructor copies
    // the texts into members and then blanks the labels' tips. The warning label later uses its
    // tip for error messages.
    resultCptLabel->setToolTip(Help("Search for tasks", cTaskSearchHelp));
    warningLabel->setToolTip(Help("Close history", cHistoryHelp));
    cancelButton->setToolTip(Help("Close search results", cResultsHelp));
  }
};

SearchEditWidget::SearchEditWidget(kal::qzDMIApplication* application, kal::kalSearchCompleter* completer,
                                   QWidget* parent)
    : QWidget(parent), mForm(std::make_unique<Form>(this)), mApplication(application), mCompleter(completer) {
  // Needs the children to exist already, which holds because Form was built in the initialiser
  // list.
  QMetaObject::connectSlotsByName(this);
  // Created without a parent, so the destructor deletes it.
  mSearchAction = new QAction(TrField("Search"), nullptr);
  mSearchAction->setShortcut(QKeySequence(QStringLiteral("CTRL+F")));
  connect(mSearchAction, &QAction::triggered, this, &SearchEditWidget::giveSearchFocus);

  KevranePlugin* plugin = Plugin(mApplication);
  QWidget* applicationWidget = plugin ? plugin->getApplicationWidget() : nullptr;
  // CTRL+F focuses the field while the main widget's window is active.
  if (applicationWidget) applicationWidget->addAction(mSearchAction);
  // The list is a child of the application widget rather than of this field, so it can extend
  // beyond the field's narrow row. The destructor removes it explicitly.
  mResults = new SearchResultsWidget(mApplication, applicationWidget, Qt::FramelessWindowHint);
  // Converts the field's bottom left corner to window coordinates, which puts the list directly
  // under the field.
  mResults->move(mapTo(window(), rect().bottomLeft()));
  mResults->setStyleSheet(mResults->styleSheet());
  mResults->hide();
  connect(mResults, &SearchResultsWidget::toggleSearchOnlyinVisible, this,
          &SearchEditWidget::onToggleSearchOnlyinVisible);
  // A search requested from the list takes the same route as Enter in the field.
  connect(mResults, &SearchResultsWidget::triggerSearch, this, &SearchEditWidget::on_searchEdit_returnPressed);
  if (SearchResultController* controller = Controller(mApplication)) controller->registerOverlayWidget(mResults);
  mForm->searchEdit->setContentUpdater(mCompleter);
  mForm->waitWidget->hide();
  mForm->warningLabel->hide();
  mForm->cancelButton->hide();
  mForm->resultCptLabel->hide();
  // Relies on mResults and the form being in place, since it resets the buttons and fills or hides
  // the list.
  showHistory(QString());
  mForm->searchEdit->installEventFilter(this);
  mForm->searchButton->installEventFilter(this);
  mForm->cancelButton->installEventFilter(this);
  // The box stays hidden but still holds the "visible objects only" setting:
  // on_searchEdit_returnPressed reads it, and the list's toggle signal flips it.
  mForm->mCheckBoxOnlyInVisible->hide();
  mForm->mCheckBoxOnlyInVisible->setChecked(true);
  // The long help texts must be saved before updateToolTips(false) at the end, which overwrites
  // the button tips with the short ones.
  mSearchHelp = mForm->searchButton->toolTip();
  mTaskSearchHelp = mForm->resultCptLabel->toolTip();
  mHistoryHelp = mForm->warningLabel->toolTip();
  mResultsHelp = mForm->cancelButton->toolTip();
  mForm->resultCptLabel->setToolTip(QString());
  mForm->warningLabel->setToolTip(QString());
  if (Context* context = plugin ? plugin->editContext() : nullptr) {
    connect(context, &ContextInterface::activeTaskChanged, this, &SearchEditWidget::onActiveTaskChanged);
    connect(context, &ContextInterface::activeVisualContextChanged, this,
            &SearchEditWidget::onActiveVisualContextChanged);
  }
  if (CloudSearchAction* cloud = CloudSearch(mApplication))
    connect(cloud, &CloudSearchAction::searchFailed, this, &SearchEditWidget::setErrorMsg);
  updateToolTips(false);
}

// The overlay is unregistered before it is deleted, so the controller is not left holding a
// pointer to a destroyed widget.
SearchEditWidget::~SearchEditWidget() {
  delete mSearchAction;
  if (SearchResultController* controller = Controller(mApplication)) controller->unregisterOverlayWidget(mResults);
  delete mResults;
}

void SearchEditWidget::createUseCaseSolver() {
  setUseCaseSolver(std::unique_ptr<UseCaseSolver>(implementationfactory::CreateAndInitializeUseCaseSolver(false)));
}

// Takes ownership and destroys the previous solver, whose connections go with it. Whether a search
// was awaited has to be read before the move, while mSolver still refers to the old one. Null is
// accepted and leaves the field without a solver.
void SearchEditWidget::setUseCaseSolver(std::unique_ptr<UseCaseSolver> solver) {
  // A search of the solver that goes will never be answered.
  const bool awaited = mSolver && !mForm->searchEdit->isEnabled();
  mSolver = std::move(solver);
  if (awaited) resetSearchState();
  if (mSolver)
    connect(mSolver.get(), &AsyncDocument::asyncDocumentUpdateDone, this, &SearchEditWidget::onSearchResultAvailable);
}

void SearchEditWidget::releaseUseCaseSolver() { setUseCaseSolver(nullptr); }

// Sets the text from code without acting as if the user had typed: with signals blocked,
// on_searchEdit_textChanged does not run, so the current results are not cleared and no history
// opens. The controller is told directly instead.
void SearchEditWidget::setSearchText(const QString& text) {
  {
    const QSignalBlocker blocker(mForm->searchEdit);
    mForm->searchEdit->setText(text);
  }
  if (SearchResultController* controller = Controller(mApplication)) controller->setSearchText(text);
}

void SearchEditWidget::search() { on_searchEdit_returnPressed(); }

void SearchEditWidget::setBusy(bool busy) { mForm->waitWidget->setVisible(busy); }

void SearchEditWidget::onResize(int, int) {}

bool SearchEditWidget::isCatalogueVisible() const {
  const SessionWidget* catalogue = Catalogue(mApplication);
  return catalogue && catalogue->isVisible();
}

bool SearchEditWidget::isCatalogueOnAdminView() const {
  const SessionWidget* catalogue = Catalogue(mApplication);
  return catalogue && catalogue->isOnAdminView();
}

void SearchEditWidget::giveSearchFocus() { mForm->searchEdit->setFocus(Qt::OtherFocusReason); }

// The reset comes first because it hides the cancel button and shows the search button, the
// reverse of what an error needs. The message itself appears as the tool tip of the warning icon.
void SearchEditWidget::setErrorMsg(const QString& pMsg) {
  resetSearchState();
  // Server texts and the user's query are shown as they are, never as markup.
  mForm->warningLabel->setToolTip(Qt::convertFromPlainText(pMsg));
  mForm->warningLabel->show();
  mForm->cancelButton->show();
  mForm->resultCptLabel->hide();
  mForm->searchButton->hide();
}

// An edit makes the displayed results obsolete: showHistory clears them and offers the entries
// that start with the new text.
void SearchEditWidget::on_searchEdit_textChanged(const QString& pText) {
  mForm->warningLabel->hide();
  mForm->waitWidget->hide();
  showHistory(pText);
}

// Starts a search for the current text; empty text ends it after the indicators are hidden. With
// the catalogue visible the cloud action takes over and the field stays enabled. Otherwise the
// field is locked and the solver answers later in onSearchResultAvailable.
void SearchEditWidget::on_searchEdit_returnPressed() {
  mForm->warningLabel->hide();
  mForm->waitWidget->hide();
  const QString text = mForm->searchEdit->text();
  if (text.isEmpty()) return;
  mForm->cancelButton->show();
  mForm->searchButton->hide();
  const bool catalogue = isCatalogueVisible();
  const bool admin = isCatalogueOnAdminView();
  // Task and part searches keep separate histories, and showHistory makes the same choice when it
  // reads them.
  if (SearchResultController* controller = Controller(mApplication))
    (catalogue ? controller->editTaskSearchHistory() : controller->editSearchHistory()).addEntry(text);
  if (catalogue) {
    if (CloudSearchAction* cloud = CloudSearch(mApplication)) {
      cloud->setSearchText(text);
      cloud->setAdminView(admin);
      cloud->trigger();
    }
    return;
  }
  mResults->clearResults();
  // A rerun caused by a context change keeps the last selected part, while a search by the user
  // forgets it. The flag is used up here, so it covers one part search.
  if (!mRerunSearch) mResults->resetLastSelectedPart();
  mRerunSearch = false;
  // Besides blocking input, this marks the search as awaited; setUseCaseSolver and
  // onSearchResultAvailable test it, and resetSearchState undoes it.
  mForm->searchEdit->setEnabled(false);
  mForm->waitWidget->show();
  if (!mSolver) return;
  KevranePlugin* plugin = Plugin(mApplication);
  Context* context = plugin ? plugin->editContext() : nullptr;
  GuiScriptCustomizer* customizer = plugin ? plugin->editScriptCustomizer() : nullptr;
  UseCaseSearchParts useCase;
  useCase.setSearchInfo(text.toUtf8().toStdString(), context ? context->editVisibilityContext() : nullptr,
                        context ? context->editConfContext() : nullptr, mForm->mCheckBoxOnlyInVisible->isChecked(),
                        kMaxResultCount,
                        customizer ? customizer->searchGetPartMetadataDocumentFilters() : std::vector<std::string>());
  mSolver->startSolving(useCase);
}

// Whatever is running is cancelled first, so the new search starts from the reset state. With an
// empty field the cancel is the sole effect.
void SearchEditWidget::on_searchButton_clicked() {
  cancelSearch();
  on_searchEdit_returnPressed();
}

// The order counts: clearing the text emits textChanged, and showHistory may then open the list
// with the latest entries. Hiding last keeps it closed.
void SearchEditWidget::on_cancelButton_clicked() {
  cancelSearch();
  mForm->searchEdit->clear();
  mResults->hide();
}

// The wider setting lasts for one successful search. For example, the toggle unchecks the box, the
// search covers hidden objects too, and onSearchResultAvailable checks the box again, so the next
// Enter is limited to visible objects.
void SearchEditWidget::onToggleSearchOnlyinVisible() {
  mForm->mCheckBoxOnlyInVisible->setChecked(!mForm->mCheckBoxOnlyInVisible->isChecked());
  if (!mForm->searchEdit->text().isEmpty()) on_searchEdit_returnPressed();
}

// Ends a part search in one of four ways: dropped because it was not awaited, failed in the
// solver, rejected with search errors in the result, or shown. The awaited test must precede
// resetSearchState, which enables the field again.
void SearchEditWidget::onSearchResultAvailable() {
  // The field is disabled while a search is awaited; a cancelled request
  // also ends here, and its empty answer is no result to show.
  const bool awaited = !mForm->searchEdit->isEnabled();
  resetSearchState();
  if (!mSolver) return;
  const QString error = mSolver->getLastError();
  std::unique_ptr<UseCaseInterface> result = mSolver->getResult();
  if (!awaited) return;
  // A null result and a result of another type both give null here and are handled as a server
  // error. The pointer does not own the object; result keeps it alive until the end of the method.
  auto* parts = dynamic_cast<UseCaseSearchParts*>(result.get());
  SearchResultController* controller = Controller(mApplication);
  if (!error.isEmpty() || !parts) {
    mResults->hide();
    pluginlog::Line(qz::WARNING) << "Search error " << error.toUtf8().toStdString();
    setErrorMsg(TrField("Server return an error"));
    if (controller) controller->clearResults(true);
    return;
  }
  mResults->show();
  std::list<kv::PartResult> found;
  // Swapping takes the lists out of the use case without copying them.
  found.swap(parts->getPartResult());
  kv::tGIIDVector geometry;
  std::swap(geometry, parts->getGiidResult());
  const std::vector<std::string> errors = parts->getSearchErrors();
  if (errors.empty()) {
    // Zero and one use the singular, so 1 gives "1 result" and 12 gives "12 results"; for zero the
    // label is hidden anyway. A count equal to kMaxResultCount means the search was cut off and
    // shows "49+ results". That 49 is written into the text and does not follow the constant.
    const int count = int(found.size());
    const QString word =
        count < 2 ? QCoreApplication::translate("", "result") : QCoreApplication::translate("", "results");
    const QString counter = count == kMaxResultCount
                                ? TrField("49+ %1").arg(word)
                                : TrField("%1 %2").arg(count, 0, 10, QLatin1Char(' ')).arg(word);
    mForm->resultCptLabel->setText(counter);
    mForm->resultCptLabel->setVisible(count != 0);
    if (controller) {
      controller->setSearchText(mForm->searchEdit->text());
      controller->setSearchResults(found, geometry, mForm->mCheckBoxOnlyInVisible->isChecked());
    }
    mResults->showSearchResults();
    mForm->cancelButton->show();
    mForm->searchButton->hide();
    // Must stay after setSearchResults, which is given the setting this search really used.
    mForm->mCheckBoxOnlyInVisible->setChecked(true);
    return;
  }
  // The solver worked but reported errors about the search itself. They go to the warning tip, one
  // per line, after the user's text.
  mResults->hide();
  QStringList lines;
  for (const std::string& line : errors) lines.append(QString::fromStdString(line));
  setErrorMsg(TrField("Search error '%1' ").arg(mForm->searchEdit->text(), 0, QLatin1Char(' ')) +
              lines.join(QLatin1Char('\n')));
  if (controller) controller->clearResults(true);
}

void SearchEditWidget::onHistoryChanged() {
  mForm->warningLabel->hide();
  mForm->waitWidget->hide();
  showHistory(mForm->searchEdit->text());
}

// The empty id stands for no particular task; the call refreshes the completer and the tips for
// the view now displayed.
void SearchEditWidget::onCloudManagerDisplayed() { onActiveTaskChanged(QByteArray()); }

// Remembers whether the active task is the consultation task, which decides if the results help
// mentions filter layers.
void SearchEditWidget::onActiveTaskChanged(const QByteArray& pTaskId) {
  KevranePlugin* plugin = Plugin(mApplication);
  Session* session = plugin ? plugin->editSession() : nullptr;
  const ConsultationTask* consultation = session ? session->getConsultationTask() : nullptr;
  mIsConsultationTask = consultation && pTaskId == consultation->getContainerId();
  updateCompleter();
  updateToolTips(false);
}

void SearchEditWidget::updateCompleter() {
  // Part searches complete, task searches do not: the completer comes back
  // once the catalogue is hidden again.
  mForm->searchEdit->setContentUpdater(isCatalogueVisible() ? nullptr : mCompleter.data());
}

// Moves the connections from the previous configuration context to the current one and repeats the
// search, as the old results belong to the old context. Disconnecting first prevents updates of
// the former context from starting searches here; other receivers keep their connections.
void SearchEditWidget::onActiveVisualContextChanged() {
  if (mConfContext) disconnect(mConfContext, nullptr, this, nullptr);
  mConfContext.clear();
  KevranePlugin* plugin = Plugin(mApplication);
  Context* context = plugin ? plugin->editContext() : nullptr;
  if (ConfContext* conf = context ? context->editConfContext() : nullptr) {
    mConfContext = conf;
    connect(conf, &AsyncDocument::asyncDocumentStartUpdate, this, &SearchEditWidget::onConfcontextStartUpdated);
    connect(conf, &AsyncDocument::asyncDocumentUpdateDone, this, &SearchEditWidget::onConfcontextUpdateDone);
    connect(conf, &ConfContext::confChanged, this, &SearchEditWidget::onConfcontextChanged);
    connect(conf, &QObject::destroyed, this, &SearchEditWidget::onConfcontextDestroyed);
  }
  mRerunSearch = true;
  on_searchEdit_returnPressed();
}

// The configuration is being recomputed, so the list disappears until onConfcontextUpdateDone
// searches again.
void SearchEditWidget::onConfcontextStartUpdated() { mResults->hide(); }

void SearchEditWidget::onConfcontextUpdateDone() {
  mRerunSearch = true;
  on_searchEdit_returnPressed();
}

void SearchEditWidget::onConfcontextChanged() {}

void SearchEditWidget::onConfcontextDestroyed() { mConfContext.clear(); }

// Stops the current search but leaves the text alone; callers that want an empty field clear it
// themselves. For tasks, cancelling means triggering the cloud action with an empty text, and for
// parts the solver's request is cancelled.
void SearchEditWidget::cancelSearch() {
  if (isCatalogueVisible()) {
    if (CloudSearchAction* cloud = CloudSearch(mApplication)) {
      cloud->setSearchText(QString());
      cloud->setAdminView(isCatalogueOnAdminView());
      cloud->trigger();
    }
  } else if (mSolver) {
    mSolver->cancelAsyncDocumentUpdate();
  }
  mForm->warningLabel->hide();
  mForm->waitWidget->hide();
  resetSearchState();
}

// Returns the row to its idle look. The warning icon is not touched, so callers deal with it.
// Focus is taken back only if the field was disabled, since disabling it dropped the focus; an
// idle reset does not pull focus from another widget.
void SearchEditWidget::resetSearchState() {
  mForm->waitWidget->hide();
  mForm->cancelButton->hide();
  mForm->resultCptLabel->hide();
  mForm->searchButton->show();
  if (!mForm->searchEdit->isEnabled()) {
    mForm->searchEdit->setEnabled(true);
    mForm->searchEdit->setFocus(Qt::OtherFocusReason);
  }
}

// Replaces the results with history entries: the first ones for an empty prefix, otherwise those
// starting with it, up to kMaxHistoryEntries. Because the reset enables the field, the answer to a
// part search still under way is later discarded. Without matching entries the list is hidden.
void SearchEditWidget::showHistory(const QString& prefix) {
  resetSearchState();
  mResults->clearResults();
  SearchResultController* controller = Controller(mApplication);
  if (!controller) return;
  const SearchHistory& history =
      isCatalogueVisible() ? controller->getTaskSearchHistory() : controller->getSearchHistory();
  const QStringList entries = prefix.isEmpty() ? history.getFirstEntries(true, kMaxHistoryEntries)
                                               : history.getEntriesStartingWith(prefix, kMaxHistoryEntries);
  mForm->resultCptLabel->hide();
  if (entries.isEmpty()) {
    mResults->hide();
    return;
  }
  mResults->showHistory(entries);
  mResults->show();
}

// The short form ends with a hint to hold the mouse still, and the timer then asks for the
// detailed form. The cancel button's text depends on whether the list holds history or results, so
// tips are rebuilt at each hover.
void SearchEditWidget::updateToolTips(bool detailed) {
  const bool history = mResults->isShowingHistory();
  if (!detailed) {
    const QString suffix = TrField("\n\n(Hold mouse position for more information)");
    mForm->cancelButton->setToolTip((history ? TrField("Close search history list") : TrField("Close search results")) +
                                    suffix);
    mForm->searchButton->setToolTip(TrField("Search for parts") + suffix);
    return;
  }
  if (isCatalogueVisible()) {
    mForm->cancelButton->setToolTip(TrField("Close search results"));
    mForm->searchButton->setToolTip(mTaskSearchHelp);
    return;
  }
  mForm->searchButton->setToolTip(mSearchHelp);
  if (history) {
    mForm->cancelButton->setToolTip(mHistoryHelp);
    return;
  }
  // Works on a copy so that the placeholder remains in mResultsHelp for the next call, when
  // another task may be active.
  QString help = mResultsHelp;
  help.replace(QStringLiteral("$NON_CONSULT_TASK$"),
               mIsConsultationTask
                   ? QString()
                   : TrField("- To convert the search results as filter layers, in the search result list:<br />   "
                             "- for the search query filter, left click on the first two entries<br />   - for the "
                             "result item filter, right click on the selected items"));
  mForm->cancelButton->setToolTip(help);
}

// Delivers the key to the list as a fresh event. sendEvent returns once it has been handled, so
// the copy can live on the stack.
void SearchEditWidget::forwardKey(const QKeyEvent& event) {
  QKeyEvent copy(QEvent::KeyRelease, event.key(), event.modifiers(), event.nativeScanCode(),
                 event.nativeVirtualKey(), event.nativeModifiers(), event.text(), event.isAutoRepeat(),
                 ushort(event.count()));
  QCoreApplication::sendEvent(mResults, &copy);
}

// Returning true keeps the event from the line edit. Keys are handled on release, so the edit has
// already processed the press.
bool SearchEditWidget::filterSearchEdit(QEvent* event) {
  switch (event->type()) {
  case QEvent::MouseButtonPress:
    if (mForm->searchEdit->text().isEmpty()) showHistory(QString());
    return false;
  case QEvent::FocusOut:
    // Leaving the field closes a history list, whereas search results stay open.
    if (!mResults->isShowingHistory()) return false;
    mResults->hide();
    return true;
  case QEvent::KeyRelease:
    break;
  default:
    return false;
  }
  const auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
  // Escape works in two steps: with the list open it just closes it and keeps the text; with the
  // list closed it cancels the search and empties the field. The final hide also covers history
  // reopened by clear().
  case Qt::Key_Escape:
    if (!mResults->isVisible()) {
      cancelSearch();
      mForm->searchEdit->clear();
    }
    mResults->hide();
    return true;
  // The list gets the key to activate its entry, and false lets the line edit receive it as well.
  case Qt::Key_Return:
  case Qt::Key_Enter:
    if (mResults->isVisible()) {
      mForwarding = true;
      forwardKey(*key);
      mForwarding = false;
    }
    return false;
  case Qt::Key_Up:
  case Qt::Key_Down:
    if (!mResults->isVisible()) return true;
    // The list needs the focus briefly to move its selection, and the field then takes it back so
    // typing can continue. Without mForwarding, the FocusOut caused by this detour would reach
    // filterSearchEdit and close the history.
    mForwarding = true;
    mResults->blockSignals(true);
    mResults->focusResults();
    mResults->blockSignals(false);
    forwardKey(*key);
    {
      const QSignalBlocker blocker(mForm->searchEdit);
      mForm->searchEdit->setFocus(Qt::OtherFocusReason);
    }
    mForwarding = false;
    return true;
  default:
    return false;
  }
}

bool SearchEditWidget::eventFilter(QObject* watched, QEvent* event) {
  if (mForwarding) return QWidget::eventFilter(watched, event);
  if (watched == mForm->searchEdit) {
    if (filterSearchEdit(event)) return true;
  } else if (watched == mForm->searchButton || watched == mForm->cancelButton) {
    if (event->type() == QEvent::Enter) {
      // Entering a button shows the short tip at first and starts the wait for the long one. The
      // widget and mouse position are kept because the timer event carries neither; leaving in
      // time cancels the wait.
      mHoverTimer.start(kHoverDelayMs, this);
      mHoveredWidget = static_cast<QWidget*>(watched);
      mHoverPosition = QCursor::pos();
      updateToolTips(false);
    } else if (event->type() == QEvent::Leave) {
      mHoverTimer.stop();
      mHoveredWidget.clear();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void SearchEditWidget::timerEvent(QTimerEvent* event) {
  // Timers other than the hover timer go to the base class. The hover timer would repeat, so it is
  // stopped at its first tick, and the tip is then shown again with the detailed text.
  if (event->timerId() != mHoverTimer.timerId()) return QWidget::timerEvent(event);
  mHoverTimer.stop();
  updateToolTips(true);
  if (mHoveredWidget) QToolTip::showText(mHoverPosition, mHoveredWidget->toolTip(), mHoveredWidget);
}

} // namespace kv::client
