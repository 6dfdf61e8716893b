// The annotation task panel and its cards over a real session, action
// manager and undo stack, with the widget builder lending the cards. The
// GUI services are TaskCore's test fake, told here what a pick finds.
#include <LumerisTasks/AnnotationTaskWidget.h>
#include <LumerisTasks/MetaAnnotationCustomizer.h>
#include <LumerisTasks/MetaAnnotationExportAction.h>
#include <LumerisTasks/MetaAnnotationFormWidget.h>
#include <LumerisTasks/MetaAnnotationItemWidget.h>
#include <LumerisTasks/MetaAnnotationList.h>
#include <LumerisTasks/MetaAnnotationModel.h>
#include <LumerisTasks/MetaAnnotationWidget.h>

#include <LumerisWidgets/WidgetBuilder.h>

#include <TaskCore/AnnotationModel.h>
#include <TaskCore/ApplicableConf.h>
#include <TaskCore/Container.h>
#include <TaskCore/ContentListActions.h>
#include <TaskCore/CopyContentAction.h>
#include <JsonQtKit/Json2Qt.h>
#include <TaskCore/Session.h>
#include <TaskCore/factory.h>
#include <LiveGenCore/ofBuildProperties.h>
#include <qzGlView/qzMessageBox.h>

#include "ContentModelsTestSupport.h"
#include "ExportTestSupport.h"
#include "FakeContext.h"
#include "FakeGuiServices.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMimeData>
#include <QDesktopServices>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QTextDocument>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QUndoStack>

namespace {

using kv::client::AnnotationTaskWidget;
using kv::client::MetaAnnotationCustomizer;
using kv::client::MetaAnnotationItemWidget;
using kv::client::MetaAnnotationModel;
using kv::client::MetaAnnotationWidget;

// Plays the 3D view for the panel: pickPoint() answers with the id and point a test has set,
// messages and camera moves are recorded for the assertions, and selection changes are passed on
// by signal.
class PickingGuiServices : public contenttest::FakeGuiServices {
  Q_OBJECT

public:
  // As the 3D view does: a change of its selection is announced through the
  // listeners' annotationSelectionChanged().
  bool listenAnnotationSelection(QObject* receiver, bool listen) override {
    FakeGuiServices::listenAnnotationSelection(receiver, listen);
    // Connects signal to signal by name, so the receiver needs nothing but a declared
    // annotationSelectionChanged(). The result is that of connect() or disconnect(); the latter
    // gives false when there was no such connection to break.
    return listen ? bool(connect(this, SIGNAL(viewSelectionChanged()), receiver, SIGNAL(annotationSelectionChanged())))
                  : disconnect(this, SIGNAL(viewSelectionChanged()), receiver, SIGNAL(annotationSelectionChanged()));
  }
  void selectAnnotationViews(const std::vector<unsigned int>& viewIds, bool selected) override {
    // The base handles the change before the signal goes out, so a listener that asks for the
    // selection from its slot does not read the state from before the call.
    FakeGuiServices::selectAnnotationViews(viewIds, selected);
    emit viewSelectionChanged();
  }
  /// A click in the 3D view on the display of that view, or beside it.
  void clickInView(const qz::qzAnnotationView* view) {
    std::vector<unsigned int> ids;
    for (const auto& [id, displayed] : mDisplayed)
      if (displayed.get() == view) ids.push_back(id);
    // Clearing first makes a click replace the selection instead of adding to it. When no display
    // matches, ids is empty, yet selectAnnotationViews() still emits, which is how a click beside
    // the annotations reaches the panel.
    mSelected.clear();
    selectAnnotationViews(ids, true);
  }

  void pickPoint(int, int, unsigned int& id, Wm4::Vector3<float>& point) override {
    id = mPickedId;
    point = mPickedPoint;
  }
  void showStatusMessage(const QString& text, int) override { mStatus.push_back(text); }
  void showMessage(const QString& text, const QString& button, QObject*, const char* slot,
                   int duration, int) override {
    // Joins the arguments into one string, so that a test can compare text, button, slot and
    // duration at once. The receiver and the last argument are dropped.
    mMessages.push_back(text + "|" + button + "|" + slot + "|" + QString::number(duration));
  }
  void moveToFrame(const Wm4::Vector3<float>& position, const Wm4::Vector3<float>&,
                   const Wm4::Vector3<float>&, const Wm4::Vector3<float>&,
                   int transition) override {
    // Keeps the position and the transition; the three direction vectors are not recorded.
    mFrameMoves.push_back({position, transition});
  }

  unsigned int mPickedId = 0;
  std::vector<std::pair<Wm4::Vector3<float>, int>> mFrameMoves;

signals:
  void viewSelectionChanged();

public:
  Wm4::Vector3<float> mPickedPoint{10.f, 20.f, 30.f};
  QStringList mStatus;
  QStringList mMessages;
};

/// Common services whose current camera stands at (1, 2, 3), over a build
/// in metres.
class CameraServices : public contenttest::ActionServices {
public:
  CameraServices() { mMetres.initFromJson(R"({"projectid":"p","unit":"meter"})"); }
  qzCameraFrame getCurrentCameraFrame() override {
    qzCameraFrame frame;
    frame.mLocation = Wm4::Vector3<float>(1.f, 2.f, 3.f);
    // The quaternion takes w first, so (1, 0, 0, 0) is no rotation. The copy test finds these
    // numbers again right after the location in the slide's camera parameters.
    frame.mRotation = Wm4::Quaternion<float>(1.f, 0.f, 0.f, 0.f);
    return frame;
  }
  const of::ofBuildProperties* getBuildProperties() override { return &mMetres; }

  of::ofBuildProperties mMetres;
};

/// Two script types; an "update" takes the form's values into the data.
const char* const kTwoTypes =
    "function getVersion() { return 1; }\n"
    "function getAnnotationType() { return ['Valve', 'Pipe']; }\n"
    "function getRasterData() { return []; }\n"
    "function getFormEditor(type) { return [{label: 'Title', type: 'string', target: 'title'}]; }\n"
    "function getInformationDisplay(type, json, json3d) {\n"
    "  return {header: json.title, listContent: [{key: 'Size', value: json.size},"
    " {key: 'Material', value: json.material}]}; }\n"
    "function onEvent(name, type, json, json3d, extra) {\n"
    "  if (name == 'update') for (var k in extra) json[k] = extra[k];\n"
    "  return [json, json3d]; }\n";

/// The task library's own contents, registered while a test runs.
class RegisteredTaskContents {
public:
  // The content factory is shared by the whole process, so the destructor takes back exactly the
  // function pointers registered here. As this is an object and not a pair of calls, that also
  // happens when a test stops at a failed assertion.
  RegisteredTaskContents() {
    kv::asset::factory::RegisterContent(&MetaAnnotationModel::CreateInstance);
    kv::asset::factory::RegisterContent(&kv::client::MetaAnnotationList::CreateInstance);
  }
  ~RegisteredTaskContents() {
    kv::asset::factory::UnRegisterContent(&MetaAnnotationModel::CreateInstance);
    kv::asset::factory::UnRegisterContent(&kv::client::MetaAnnotationList::CreateInstance);
  }
};

// Wires a panel to a session with one container, which holds the annotation list and an
// ApplicableConf. Tests act through the right-click menu, the form and the cards, then check the
// models, the undo stack and what the fakes recorded.
class AnnotationTaskWidgetTest : public ::testing::Test {
protected:
  void SetUp() override {
    mCommon.mManager.addAction(&mCreate);
    mCreate.mServices = &mBundle;
    mContainer = new kv::asset::Container();
    // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs with a
    // container the session has refused. The fixture never deletes the container itself.
    ASSERT_TRUE(mSession.addContainer(mContainer, -1));
    mContext.mSession = &mSession;
    mList = contenttest::Add(*mContainer, new kv::client::MetaAnnotationList());
    contenttest::Add(*mContainer, new kv::client::ApplicableConf());
    mBuilder = std::make_unique<kv::client::WidgetBuilder>(&mBundle, nullptr);
    // The panel gets its cards from the builder, so the card type has to be registered there
    // before the panel needs one.
    mBuilder->registerWidgetFactory<MetaAnnotationWidget>(nullptr);
    mPanel = std::make_unique<AnnotationTaskWidget>(&mBundle, &mCustomizer, mBuilder.get());
    point();
  }
  // The panel is destroyed here and not left to the member destructors. Members of a derived
  // fixture go before those of this class, so the panel would otherwise outlive the export
  // services and action of AnnotationPanelExportTest.
  void TearDown() override { mPanel.reset(); }

  void point() {
    // The panel is given ids and not pointers, so the container must already be in the session and
    // the list in the container. That is why SetUp() calls this last.
    mPanel->setMetaAnnotationListId(&mSession, mContainer->getContainerId(), mList->getContentId());
  }

  /// The menu entries the 3D view's right-click gets for a pick of that id.
  QStringList rightClick(unsigned int pickedId, QMenu& menu) {
    // The fake ignores the coordinates, so the id alone decides what the click hits. The caller
    // owns the menu, which keeps the entries alive for triggering them afterwards.
    mGui.mPickedId = pickedId;
    mPanel->addContextMenuActions(&menu, QPoint(5, 5));
    QStringList texts;
    for (const QAction* action : menu.actions()) texts.push_back(action->text());
    return texts;
  }

  /// Creates an annotation of the type through the menu and the form.
  void create(const QString& type, const QString& title, bool save = true) {
    QMenu menu;
    rightClick(7, menu);
    // A type without a menu entry triggers nothing; the visibility check below then reports it.
    for (QAction* action : mPanel->getAddAnnotationMenu()->actions())
      if (action->text() == type) action->trigger();
    kv::client::MetaAnnotationFormWidget* form = mPanel->getFormWidget();
    // In a helper, ASSERT returns from the helper only and the calling test goes on. Callers that
    // depend on the new card must check for it themselves.
    ASSERT_TRUE(form->isVisible());
    EXPECT_TRUE(mPanel->property("editing").toBool());
    // The lookup has no name and takes the first line edit found in the form, which has to be the
    // title field. In the two-type script it is the sole field.
    form->findChild<QLineEdit*>()->setText(title);
    form->findChild<QPushButton*>(save ? "saveButton" : "cancelButton")->click();
  }

  /// Loads the two-type script with its information hook starting with
  /// `hookStart`, and makes one "Valve" card with the data `json`.
  void oneCardWithHook(const char* hookStart, const QMap<QString, QVariant>& json) {
    // Only the opening line of the hook is swapped. The old body and its closing brace still
    // follow, so hookStart must open the function again and leave it open; data it does not answer
    // for falls through to the normal display.
    const QString script = QString::fromLatin1(kTwoTypes).replace(
        "function getInformationDisplay(type, json, json3d) {\n", QString::fromLatin1(hookStart));
    ASSERT_TRUE(mCustomizer.initializeScriptCustomizer(script));
    emit mCustomizer.initialized();
    create("Valve", "Gate valve");
    // Replaces the data saved by the form, including the title "Gate valve". The hooks used by the
    // tests look at the title, so their special branch applies from here on.
    model(0)->setJsonContent(json);
  }

  /// Whether the first card stays visible in a search for text.
  bool shownFor(const QString& text) {
    mPanel->findChild<QLineEdit*>("annotationSearchEdit")->setText(text);
    // Called directly so that the filter is applied before the next line, without running an event
    // loop.
    mPanel->updateItemVisibility();
    // isHidden() reads the card's own state, whereas isVisible() would also depend on the panel
    // being on screen.
    return !mPanel->getCards()[0]->isHidden();
  }

  // The index follows the order of the list, which is also the order the paste test checks. It is
  // not range-checked, so it must be below the size of the list.
  MetaAnnotationModel* model(std::size_t index) const {
    auto it = mList->getContentList().begin();
    std::advance(it, index);
    return mContainer->getContent<MetaAnnotationModel>(*it);
  }

  // Declaration order matters for these members. The content types are registered before the
  // session and its contents exist and unregistered after they are destroyed, and mCommon precedes
  // mCreate, whose initializer takes its manager.
  const contenttest::RegisteredContentModels mModels;
  const RegisteredTaskContents mTaskContents;
  CameraServices mCommon;
  PickingGuiServices mGui;
  actiontest::FakeContext mContext;
  // Export services are not given here; AnnotationPanelExportTest sets them afterwards for the
  // tests that write files.
  kv::client::ServicesInterface mBundle{&mCommon, &mGui, &mContext};
  // The name is what a missing action is reported by: the test that removes this action expects it
  // in the logged warning.
  kv::client::CreateAction<MetaAnnotationModel> mCreate{"CreateMetaAnnotationModelAction",
                                                        "Create", &mCommon.mManager};
  kv::asset::Session mSession;
  kv::asset::Container* mContainer = nullptr;
  kv::client::MetaAnnotationList* mList = nullptr;
  MetaAnnotationCustomizer mCustomizer;
  std::unique_ptr<kv::client::WidgetBuilder> mBuilder;
  std::unique_ptr<AnnotationTaskWidget> mPanel;
};

TEST_F(AnnotationTaskWidgetTest, RightClickOffersAnnotationsOnPartsOnly) {
  // The value is 1073741831: the low bits are the 7 accepted below and bit 30 is set as well.
  // Refusing it shows that the whole id is looked at, not just its low part.
  const unsigned int sourceOne = (1u << 30) | 7u;
  for (const unsigned int id : {0u, sourceOne}) {
    QMenu menu;
    EXPECT_TRUE(rightClick(id, menu).isEmpty()) << id;
  }
  QMenu menu;
  const QStringList texts = rightClick(7, menu);
  ASSERT_EQ(texts.size(), 3);
  EXPECT_EQ(texts[0], "Add annotation");
  EXPECT_EQ(texts[1], "Move attachment point");
  // Moving needs a selected annotation, and the list is still empty.
  EXPECT_FALSE(menu.actions()[1]->isEnabled());
  // No script is loaded, so a single type is on offer. With the two-type script the same menu has
  // two entries.
  EXPECT_EQ(mPanel->getAddAnnotationMenu()->actions().size(), 1);
}

TEST_F(AnnotationTaskWidgetTest, SavedFormCreatesOneSelectedCardAndCancelCreatesNothing) {
  const QUndoStack& stack = mCommon.mManager.getUndoStack();
  // The cancelled form comes first, while list and undo stack are empty, so any trace it left
  // would show in the two counts.
  create(MetaAnnotationCustomizer::sGenericAnnotationType, "Pump", false);
  EXPECT_TRUE(mList->getContentList().empty());
  EXPECT_FALSE(mPanel->property("editing").toBool());
  EXPECT_EQ(stack.count(), 0);

  create(MetaAnnotationCustomizer::sGenericAnnotationType, "Pump");
  ASSERT_EQ(mList->getContentList().size(), 1u);
  // A single entry: everything that saving the form does must be undone in one step.
  EXPECT_EQ(stack.count(), 1);
  EXPECT_EQ(stack.text(0), "Create content");
  EXPECT_FALSE(mPanel->property("editing").toBool());
  ASSERT_EQ(mPanel->getCards().size(), 1u);
  MetaAnnotationWidget* card = mPanel->getCards()[0];
  EXPECT_TRUE(card->isSelected());
  EXPECT_EQ(model(0)->getJsonContent().value("title"), "Pump");
  EXPECT_EQ(card->findChild<QLabel*>("metaAnnotationTitle")->text(), "Pump");
  EXPECT_TRUE(card->findChild<QLabel*>("emptyTitle")->isHidden());

  create(MetaAnnotationCustomizer::sGenericAnnotationType, "Tank");
  ASSERT_EQ(mPanel->getCards().size(), 2u);
  // The new card takes over the selection, so the first one, selected until now, must have lost
  // it.
  EXPECT_FALSE(mPanel->getCards()[0]->isSelected());
  EXPECT_TRUE(mPanel->getCards()[1]->isSelected());

  // Two selected annotations: both move to the point under the right-click.
  model(0)->setSelected(true);
  QMenu menu;
  mGui.mPickedPoint = Wm4::Vector3<float>(-5.f, 4.f, 3.f);
  rightClick(7, menu);
  ASSERT_TRUE(menu.actions()[1]->isEnabled());
  menu.actions()[1]->trigger();
  for (std::size_t i = 0; i < 2; ++i) {
    // value() gives an empty result for a missing key or index at each level, so an incomplete
    // view ends in an empty list and a failed check instead of an invalid access.
    const QVariantList leader = model(i)
                                    ->getAnnotation3DJsonContent(mContainer)
                                    .value("annotations")
                                    .toList()
                                    .value(0)
                                    .toMap()
                                    .value("leaders")
                                    .toList();
    EXPECT_FALSE(leader.isEmpty()) << i;
  }
}

// A card and its annotation in the 3D view are selected together, whichever
// is selected first.
TEST_F(AnnotationTaskWidgetTest, SelectionFollowsTheViewBothWays) {
  create(MetaAnnotationCustomizer::sGenericAnnotationType, "Pump");
  create(MetaAnnotationCustomizer::sGenericAnnotationType, "Tank");
  ASSERT_EQ(mPanel->getCards().size(), 2u);
  std::vector<kv::client::AnnotationModel*> views;
  for (std::size_t i = 0; i < 2; ++i) {
    // The card's model refers to its 3D annotation by id. Both the lookup and the view count are
    // asserted here because the checks below use view 0 without asking again.
    views.push_back(mContainer->getContent<kv::client::AnnotationModel>(model(i)->getAnnotationId()));
    ASSERT_NE(views.back(), nullptr) << i;
    ASSERT_GT(views.back()->getAnnotationCount(), 0u) << i;
  }
  // Each call compares every card with its view before returning the cards' state, so one
  // EXPECT_EQ on the result checks both sides. A mismatch is reported with the card's index.
  const auto state = [&] {
    std::vector<bool> selected;
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(mPanel->getCards()[i]->isSelected(), views[i]->isAnnotationSelected(0)) << i;
      selected.push_back(mPanel->getCards()[i]->isSelected());
    }
    return selected;
  };
  EXPECT_EQ(state(), (std::vector<bool>{false, true})) << "the new card, in the view too";

  // From the panel to the view.
  model(0)->setSelected(true);
  // Selecting a model leaves the others selected, unlike creating a card, so the second one has to
  // be cleared by hand.
  model(1)->setSelected(false);
  EXPECT_EQ(state(), (std::vector<bool>{true, false}));
  // From the view to the panel: a click on the other annotation, then
  // beside both.
  mGui.clickInView(views[1]->getAnnotationView(0));
  EXPECT_EQ(state(), (std::vector<bool>{false, true}));
  mGui.clickInView(nullptr);
  EXPECT_EQ(state(), (std::vector<bool>{false, false}));
}

TEST_F(AnnotationTaskWidgetTest, MissingCreateActionLeavesTheFormIdle) {
  mCommon.mManager.removeAction(&mCreate);
  // The capture has to exist before create(), since the warning is logged while the form is being
  // saved.
  qztest::LogCapture log;
  create(MetaAnnotationCustomizer::sGenericAnnotationType, "Pump");
  EXPECT_TRUE(log.has(qz::WARNING, "", "CreateMetaAnnotationModelAction"));
  // Opening and filling in the form still works without the action. Saving must then end the
  // editing state even though nothing was created, or the panel would stay stuck in it.
  EXPECT_FALSE(mPanel->property("editing").toBool());
  EXPECT_TRUE(mList->getContentList().empty());
  // The form is free again: a cancel reaches nothing.
  mPanel->getFormWidget()->findChild<QPushButton*>("cancelButton")->click();
  EXPECT_TRUE(mList->getContentList().empty());
}

TEST_F(AnnotationTaskWidgetTest, TypeFilterAndSearch) {
  ASSERT_TRUE(mCustomizer.initializeScriptCustomizer(kTwoTypes));
  emit mCustomizer.initialized();
  create("Valve", "Gate valve");
  create("Pipe", "Main line");
  // The form supplies the title alone, so size and material are set on the models directly. The
  // sizes are numbers and the materials strings, which matters for the search cases below.
  model(0)->setJsonContent({{"title", "Gate valve"}, {"size", 40}, {"material", "Steel"}});
  model(1)->setJsonContent({{"title", "Main line"}, {"size", 140}, {"material", "copper"}});
  auto* filterButton = mPanel->findChild<QPushButton*>("filterTypeButton");
  auto* search = mPanel->findChild<QLineEdit*>("annotationSearchEdit");
  QMenu* filter = filterButton->menu();
  ASSERT_EQ(filter->actions().size(), 2);

  // valveChecked is the state of the first filter entry, and visible[i] is what is expected of
  // card i: 0 is the valve, 1 the pipe.
  struct Case {
    const char* text;
    bool valveChecked;
    std::vector<bool> visible;
  };
  // A card must pass both filter and search. "STEEL" finds "Steel", so case does not count, and
  // "material" finds both cards through the row's key. "140" finds neither, although the pipe's
  // size is the number 140. "main" finds "Main line" while valves are filtered out.
  const std::vector<Case> cases = {
      {"", true, {true, true}},       {"", false, {false, true}},
      {"STEEL", true, {true, false}}, {"material", true, {true, true}},
      {"140", true, {false, false}},  {"main", false, {false, true}},
      {"nothing", true, {false, false}},
  };
  // The funnel says whether a type is left out (the search does not count).
  const auto picture = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
  const QImage filtered = picture(QIcon(QStringLiteral(":/icons/icons/filter.png")));
  const QImage unfiltered = picture(QIcon(QStringLiteral(":/icons/icons/filter_list.png")));
  // If the resources were missing or both icons looked alike, the icon comparison in the loop
  // would pass without proving anything. QIcon has no equality operator, hence the rendered
  // images.
  ASSERT_FALSE(filtered.isNull());
  ASSERT_NE(filtered, unfiltered);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    filter->actions()[0]->setChecked(c.valveChecked);
    search->setText(c.text);
    mPanel->updateItemVisibility();
    for (std::size_t i = 0; i < 2; ++i)
      EXPECT_EQ(!mPanel->getCards()[i]->isHidden(), c.visible[i]) << i;
    EXPECT_EQ(picture(filterButton->icon()), c.valveChecked ? unfiltered : filtered);
  }

  // A new script rebuilds both menus, all checked.
  filter->actions()[0]->setChecked(false);
  emit mCustomizer.initialized();
  // The menu is fetched from the button again, since rebuilding may have replaced the one that
  // filter points to.
  ASSERT_EQ(filterButton->menu()->actions().size(), 2);
  for (const QAction* action : filterButton->menu()->actions()) EXPECT_TRUE(action->isChecked());
  EXPECT_EQ(mPanel->getAddAnnotationMenu()->actions().size(), 2);
}

// A card answers a search again from the script's last answer while the
// question is the same: the script below counts its calls in its answer,
// "<n>" for its n-th call. New data or a new script asks it again.
TEST_F(AnnotationTaskWidgetTest, SearchesAskTheScriptAgainOnlyForANewQuestion) {
  oneCardWithHook("var calls = 0;\nfunction getInformationDisplay(type, json, json3d) {\n"
                  "  ++calls; if (json.title == 'count') return {header: '<' + calls + '>', listContent: []};\n",
                  {{"title", "count"}});
  if (HasFatalFailure()) return;
  // The card may have asked the script several times already, so the number in its kept answer is
  // unknown and is searched for from 1 upwards. After three calls, for example, "<1>" and "<2>"
  // fail and "<3>" is found. The brackets keep 1 from matching 12, and the limit of 50 ends the
  // loop if every search called the script anew.
  int answer = 1;
  while (answer < 50 && !shownFor(QStringLiteral("<%1>").arg(answer))) ++answer;
  ASSERT_LT(answer, 50);
  // Had one of these searches called the script, the header would show a higher number and the
  // card would be hidden.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(shownFor(QStringLiteral("<%1>").arg(answer))) << i;

  model(0)->setJsonContent({{"title", "count"}, {"size", 1}});
  // Exactly one more: the new data costs one call, however often the card is searched.
  EXPECT_TRUE(shownFor(QStringLiteral("<%1>").arg(answer + 1)));

  // The title is still "count", so the same branch answers, now with another header. The search
  // leaves out the number because a reloaded script starts its counter again. No initialized() is
  // emitted by the test, so the card has to notice the new script without it.
  ASSERT_TRUE(mCustomizer.initializeScriptCustomizer(QString(mCustomizer.getScript()).replace("'<'", "'new <'")));
  EXPECT_TRUE(shownFor(QStringLiteral("new <")));
}

// A card's kept answer gives way to each change of what the script is
// asked with besides the data: the globals the viewer declares and the 3D
// view of the annotation.
TEST_F(AnnotationTaskWidgetTest, SearchesSeeNewGlobalsAndANew3DView) {
  // The typeof test is needed because reading an undeclared variable throws in JavaScript, and
  // sTeam is not declared before the middle of this test.
  oneCardWithHook("function getInformationDisplay(type, json, json3d) {\n"
                  "  if (json.title == 'named') return {header: json.title + ' ' +"
                  " (typeof sTeam == 'undefined' ? '' : sTeam) + ' ' + json3d.name, listContent: []};\n",
                  {{"title", "named"}});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(shownFor(QStringLiteral("named")));
  EXPECT_FALSE(shownFor(QStringLiteral("blue")));

  // Data, view and script stay as they were, so an answer containing "blue" can come only from
  // asking the script again with the new global.
  ASSERT_TRUE(mCustomizer.declareGlobalVariables({{"sTeam", "blue"}}, false));
  EXPECT_TRUE(shownFor(QStringLiteral("blue")));

  // The built-in view of a customizer without script.
  QMap<QString, QVariant> json, view;
  MetaAnnotationCustomizer().createMetaAnnotationJsonContent(
      QStringLiteral("Generic annotation"),
      {{"position", QVariantList{1, 2, 3}}, {"cameraDir", QVariantList{0, 0, -1}}, {"cameraRight", QVariantList{1, 0, 0}}},
      json, view);
  // The view is first stored without the name, so that the name is the one difference between the
  // failed search and the successful one.
  model(0)->setAnnotation3DJsonContent(view, mContainer, &mCustomizer);
  EXPECT_FALSE(shownFor(QStringLiteral("north")));
  view.insert(QStringLiteral("name"), QStringLiteral("north"));
  model(0)->setAnnotation3DJsonContent(view, mContainer, &mCustomizer);
  // Confirms that the model kept the name. If the search below fails, the cause is then the card's
  // kept answer and not the stored view.
  ASSERT_EQ(model(0)->getAnnotation3DJsonContent(mContainer).value(QStringLiteral("name")), "north");
  EXPECT_TRUE(shownFor(QStringLiteral("north")));
}

TEST_F(AnnotationTaskWidgetTest, EmptyListExportsNothing) {
  // This fixture has neither export services nor an export action, so the panel itself must stop
  // at the empty list.
  mPanel->findChild<QPushButton*>("exportButton")->click();
  EXPECT_EQ(mGui.mStatus, QStringList{"Unable to export empty annotations"});
}

/// The panel inside a host widget, with export services and the export
/// action in the manager.
class AnnotationPanelExportTest : public AnnotationTaskWidgetTest {
protected:
  void SetUp() override {
    AnnotationTaskWidgetTest::SetUp();
    // The bundle gets its export services before the action is built on it. The base SetUp() has
    // to run first, because it creates the panel that is moved into the host below.
    mBundle.mExportServices = &mExports;
    mExport = std::make_unique<kv::client::MetaAnnotationExportAction>(&mBundle,
                                                                       &mCommon.mManager);
    mCommon.mManager.addAction(mExport.get());
    mPanel->setParent(&mHost);
  }
  void TearDown() override {
    // A Qt parent deletes its children. Detaching the panel leaves the unique_ptr as its sole
    // owner before the base class resets it.
    mPanel->setParent(nullptr);
    // The manager belongs to the base fixture and outlives mExport, so the action is taken out
    // before it is destroyed.
    mCommon.mManager.removeAction(mExport.get());
    AnnotationTaskWidgetTest::TearDown();
  }
  void exportAs(const QString& answer) {
    // The answer is arranged before the click, because the click does not return while the dialog
    // is open. Overwrite confirmation is off, as the second export to the same file would
    // otherwise raise a question nobody answers. An empty answer cancels.
    exporttest::AnswerSaveDialog(answer, [](QFileDialog& dialog) {
      dialog.setOption(QFileDialog::DontConfirmOverwrite);
    });
    mPanel->findChild<QPushButton*>("exportButton")->click();
  }

  exporttest::TestExportServices mExports;
  std::unique_ptr<kv::client::MetaAnnotationExportAction> mExport;
  QWidget mHost;
  QTemporaryDir mFolder;
};

TEST_F(AnnotationPanelExportTest, SuccessOnlyForAWrittenFile) {
  create(MetaAnnotationCustomizer::sGenericAnnotationType, "Pump");
  const QString target = mFolder.filePath("notes.json");
  exportAs(target);
  QFile written(target);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  QVariantMap root;
  const QByteArray text = written.readAll();
  ASSERT_TRUE(qz::json::Json2Qt::Convert(text.constData(), text.size(), root));
  EXPECT_EQ(root.value("annotations").toList().value(0).toMap().value("metaAnnotationData")
                .toMap().value("title"),
            "Pump");
  // The 1 before the slot name is the code that Qt's SLOT() macro puts in front of the signature.
  EXPECT_EQ(mGui.mMessages,
            QStringList{"Export successful|OPEN|1openLastExportDirectory()|3500"});
  EXPECT_TRUE(mHost.isEnabled());

  // A second export shows one message more, not two; a cancelled dialog
  // exports nothing.
  exportAs(target);
  EXPECT_EQ(mGui.mMessages.size(), 2);
  exportAs(QString());
  EXPECT_EQ(mGui.mMessages.size(), 2);

  // A full disk: the action's own message, no success.
  exportAs("/dev/full");
  // On Linux /dev/full can be opened, but writing to it fails for lack of space, so the failure
  // arises while writing. The message count stays at 2 because success must not be announced.
  EXPECT_EQ(mGui.mMessages.size(), 2);
  EXPECT_EQ(mGui.mStatus, QStringList{"Unable to write result file"});
  EXPECT_TRUE(mHost.isEnabled());
}

TEST_F(AnnotationTaskWidgetTest, FontClicksAreAppliedOnce) {
  create(MetaAnnotationCustomizer::sGenericAnnotationType, "Pump");
  MetaAnnotationWidget* card = mPanel->getCards().at(0);
  auto* plus = card->findChild<QPushButton*>("pushButtonIncreaseFontSize");
  auto* minus = card->findChild<QPushButton*>("pushButtonDecreaseFontSize");
  plus->click();
  plus->click();
  // Clicks multiply up: two steps of 1.1 give about 1.21, still pending because no event has been
  // processed. Running the event loop applies the factor once and sets it back to 1.
  EXPECT_EQ(card->getPendingScale(), 1.1f * 1.1f);
  QCoreApplication::processEvents();
  EXPECT_EQ(card->getPendingScale(), 1.0f);
  plus->click();
  minus->click();
  // One step up and one down must cancel out exactly, as the comparison has no tolerance.
  EXPECT_EQ(card->getPendingScale(), 1.0f);
}

/// Opens the card's context menu and triggers the entry of that text.
void TriggerCardEntry(MetaAnnotationWidget* card, const QString& text, bool* enabled = nullptr) {
  // The card's menu blocks in an event loop of its own, so the choice is scheduled before the menu
  // is opened and the timer fires inside that loop. If no entry has the text, *enabled is left
  // untouched. Closing the menu lets sendEvent() below return.
  QTimer::singleShot(0, [text, enabled] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* menu = qobject_cast<QMenu*>(widget);
      if (!menu || !menu->isVisible()) continue;
      for (QAction* action : menu->actions()) {
        if (action->text() != text) continue;
        if (enabled) *enabled = action->isEnabled();
        if (action->isEnabled()) action->trigger();
      }
      menu->close();
    }
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), card->mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(card, &event);
}

TEST_F(AnnotationTaskWidgetTest, GotoCameraNeedsAStoredCamera) {
  create(MetaAnnotationCustomizer::sGenericAnnotationType, "Pump");
  MetaAnnotationWidget* card = mPanel->getCards().at(0);
  // Creation stores the camera of the moment: start from none.
  qzCameraFrame none;
  // A null location with an all-zero quaternion counts as no stored camera; a real rotation has
  // length one.
  none.mLocation = Wm4::Vector3<float>(0.f, 0.f, 0.f);
  none.mRotation = Wm4::Quaternion<float>(0.f, 0.f, 0.f, 0.f);
  model(0)->setCameraFrame(none);
  // Starts as true so that a missing menu entry, which would leave it unchanged, fails the next
  // check. The second round starts from false and expects true for the same reason.
  bool enabled = true;
  TriggerCardEntry(card, "Goto camera", &enabled);
  EXPECT_FALSE(enabled);
  EXPECT_TRUE(mGui.mFrameMoves.empty());

  TriggerCardEntry(card, "Set camera");
  TriggerCardEntry(card, "Goto camera", &enabled);
  EXPECT_TRUE(enabled);
  ASSERT_EQ(mGui.mFrameMoves.size(), 1u);
  // This is the camera CameraServices reports, so "Set camera" stored the current one and "Goto
  // camera" went back to it.
  EXPECT_EQ(mGui.mFrameMoves[0].first, Wm4::Vector3<float>(1.f, 2.f, 3.f));
  EXPECT_EQ(mGui.mFrameMoves[0].second, 1250);
}

// Copied cards: their own format, their 3D views, their descriptions, and
// one slide per card for a presentation to paste, named after the title;
// a card without stored camera gives a slide looking at the annotation from
// one metre on its -X side, turned a quarter about Z.
TEST_F(AnnotationTaskWidgetTest, CopyingTwoCardsAddsViewsDescriptionsAndSlides) {
  kv::client::CopyContentAction copy(&mBundle, &mCommon.mManager);
  ASSERT_TRUE(mCommon.mManager.addAction(&copy));
  create(MetaAnnotationCustomizer::sGenericAnnotationType, "Pump");
  create(MetaAnnotationCustomizer::sGenericAnnotationType, "Tank");
  qzCameraFrame none;
  none.mLocation = Wm4::Vector3<float>(0.f, 0.f, 0.f);
  none.mRotation = Wm4::Quaternion<float>(0.f, 0.f, 0.f, 0.f);
  // Only the second card loses its camera. The first keeps the one stored at creation, so the two
  // slides cover both ways of getting a camera.
  model(1)->setCameraFrame(none);
  model(0)->setSelected(true);
  model(1)->setSelected(true);
  QApplication::clipboard()->clear();

  // The card's menu is modal: pick the copy entry once it shows.
  QTimer::singleShot(0, [] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* menu = qobject_cast<QMenu*>(widget);
      if (!menu || !menu->isVisible()) continue;
      for (QAction* action : menu->actions())
        if (qobject_cast<kv::client::CopyContentAction*>(action)) action->trigger();
      menu->close();
    }
  });
  // The menu is opened on the first card alone, yet both are selected, so the copy has to cover
  // the whole selection.
  MetaAnnotationWidget* card = mPanel->getCards().at(0);
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), card->mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(card, &event);
  // The action is local to this test while the manager is not. It is removed before the assertions
  // below, any of which may leave the function early.
  mCommon.mManager.removeAction(&copy);

  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  const QStringList descriptions = data->text().split("\n###########################\n");
  ASSERT_EQ(descriptions.size(), 2) << data->text().toStdString();
  EXPECT_TRUE(descriptions[0].startsWith("Pump"));
  EXPECT_TRUE(descriptions[1].startsWith("Tank"));
  QVariantMap root;
  const QByteArray json = data->data("application/x-com.3davavi:annotationview");
  ASSERT_TRUE(qz::json::Json2Qt::Convert(json.constData(), json.size(), root)) << json.toStdString();
  EXPECT_EQ(root.value("views").toList().size(), 2);
  EXPECT_TRUE(root.contains("rasters"));
  EXPECT_TRUE(data->hasFormat("application/x-com.3davavi:metaAnnotation"));

  const QByteArray slideText = data->data("application/x-com.3davavi:slide");
  QVariantList slides;
  ASSERT_TRUE(qz::json::Json2Qt::Convert(slideText.constData(), slideText.size(), slides))
      << slideText.toStdString();
  ASSERT_EQ(slides.size(), 2);
  // The camera's stored parameters: location, orientation (w, x, y, z), centre.
  const auto camera = [](const QVariant& slide) {
    for (const QVariant& entry : slide.toMap().value("referencedcontents").toList())
      if (entry.toMap().value("contenttype") == "camera")
        return entry.toMap().value("content").toMap().value("parameters").toList();
    return QVariantList();
  };
  // Returns -1 when the slide has no annotation content at all, which tells that case apart from
  // an annotation with zero views.
  const auto annotations = [](const QVariant& slide) {
    for (const QVariant& entry : slide.toMap().value("referencedcontents").toList())
      if (entry.toMap().value("contenttype") == "annotation")
        return entry.toMap().value("content").toMap().value("annotationViews").toList().size();
    return -1;
  };
  for (int i = 0; i < 2; ++i) {
    const QVariantMap slide = slides[i].toMap();
    EXPECT_EQ(slide.value("contenttype"), "slide");
    EXPECT_EQ(slide.value("content").toMap().value("name"), i == 0 ? "Pump" : "Tank");
    EXPECT_EQ(annotations(slides[i]), 1) << "the slide shows the card's view";
  }
  const QVariantList stored = camera(slides[0]);
  // Three numbers for the location, four for the orientation and three for the centre make ten.
  // The last three are at indices 7 to 9.
  ASSERT_EQ(stored.size(), 10);
  EXPECT_EQ((QVariantList{stored[0], stored[1], stored[2], stored[3], stored[4], stored[5], stored[6]}),
            (QVariantList{1.0, 2.0, 3.0, 1.0, 0.0, 0.0, 0.0}));
  const QVariantList aimed = camera(slides[1]);
  ASSERT_EQ(aimed.size(), 10);
  // The build is in metres, so one metre is 1.0 in these coordinates: x is the centre's x minus 1,
  // while y and z are the centre's own.
  EXPECT_DOUBLE_EQ(aimed[0].toDouble(), aimed[7].toDouble() - 1.0) << "one metre on the -X side";
  EXPECT_DOUBLE_EQ(aimed[1].toDouble(), aimed[8].toDouble());
  EXPECT_DOUBLE_EQ(aimed[2].toDouble(), aimed[9].toDouble());
  // A quarter turn about Z has w = cos 45° and z = sin 45°, both about 0.7071, with x and y zero.
  EXPECT_FLOAT_EQ(aimed[3].toFloat(), 0.70710677f);
  EXPECT_FLOAT_EQ(aimed[4].toFloat(), 0.0f);
  EXPECT_FLOAT_EQ(aimed[5].toFloat(), 0.0f);
  EXPECT_FLOAT_EQ(aimed[6].toFloat(), 0.70710677f);
}

/// Runs the modal menu that `open` brings up through `pick`, once it shows.
void PickFromNextMenu(const std::function<void(QMenu&)>& pick, const std::function<void()>& open) {
  // The timer is set before open() is called, since a modal menu returns only once it is closed.
  // pick is copied into the lambda, which runs later than this line.
  QTimer::singleShot(0, [pick] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* menu = qobject_cast<QMenu*>(widget);
      if (!menu || !menu->isVisible()) continue;
      pick(*menu);
      menu->close();
    }
  });
  open();
}

// The panel's own menu (a right-click beside the cards) pastes copied
// annotations: offered disabled while the clipboard holds none; from the
// header at the start of the list, from below it at its end.
TEST_F(AnnotationTaskWidgetTest, ThePanelsMenuPastesCopiedAnnotations) {
  kv::client::CopyContentAction copy(&mBundle, &mCommon.mManager);
  kv::client::PasteContentToContentListAction<MetaAnnotationModel> paste(
      "PasteMetaAnnotationModelAction", "Paste", &mCommon.mManager);
  paste.mServices = &mBundle;
  ASSERT_TRUE(mCommon.mManager.addAction(&copy));
  ASSERT_TRUE(mCommon.mManager.addAction(&paste));
  create(MetaAnnotationCustomizer::sGenericAnnotationType, "Pump");
  create(MetaAnnotationCustomizer::sGenericAnnotationType, "Tank");
  mPanel->resize(300, 600);
  const int header = mPanel->findChild<QWidget*>("headerDropFrame")->height();
  // The panel's menu at that height; the paste entry's state, chosen or not.
  const auto panelMenu = [&](int y, bool choose) {
    // "none" remains if no menu appears or the paste action is not in it, so a missing entry is
    // distinct from a disabled one. The state is read before the action is triggered, as pasting
    // could change it.
    QString state = "none";
    PickFromNextMenu(
        [&](QMenu& menu) {
          for (QAction* action : menu.actions())
            if (action == &paste) {
              state = action->isEnabled() ? "enabled" : "disabled";
              if (choose && action->isEnabled()) action->trigger();
            }
        },
        [&] {
          QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, y), mPanel->mapToGlobal(QPoint(5, y)));
          QApplication::sendEvent(mPanel.get(), &event);
        });
    return state;
  };
  const auto titles = [this] {
    QStringList shown;
    for (std::size_t i = 0; i < mList->getContentList().size(); ++i)
      shown << model(i)->getJsonContent().value("title").toString();
    return shown;
  };

  QApplication::clipboard()->clear();
  // header + 20 lies just below the header. The entry is asked to run, but with an empty clipboard
  // it must be shown disabled, and the list must stay as it is.
  EXPECT_EQ(panelMenu(header + 20, true), "disabled");
  EXPECT_EQ(titles(), (QStringList{"Pump", "Tank"}));

  // "Pump" copied through its card's menu.
  model(0)->setSelected(true);
  // Leaves "Pump" as the only selected card; otherwise "Tank", selected since its creation, would
  // be copied too.
  model(1)->setSelected(false);
  PickFromNextMenu(
      [](QMenu& menu) {
        for (QAction* action : menu.actions())
          if (qobject_cast<kv::client::CopyContentAction*>(action)) action->trigger();
      },
      [this] {
        MetaAnnotationWidget* card = mPanel->getCards().at(0);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), card->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(card, &event);
      });
  EXPECT_EQ(panelMenu(header + 20, true), "enabled");
  // Pasted from below the header, the copy goes behind "Tank".
  EXPECT_EQ(titles(), (QStringList{"Pump", "Tank", "Pump"}));
  EXPECT_EQ(panelMenu(header / 2, true), "enabled");
  // Half the header's height lies within the header, so this copy goes to the front. The clipboard
  // was not refilled, which shows that one copy can be pasted repeatedly.
  EXPECT_EQ(titles(), (QStringList{"Pump", "Pump", "Tank", "Pump"}));
  mCommon.mManager.removeAction(&paste);
  mCommon.mManager.removeAction(&copy);
}

/// Closes the next message box and keeps its text.
void AnswerMessageBox(QString* text) {
  // The pointer is used when the timer fires, inside the box's own event loop, so the string must
  // live until the box has closed. All label texts are joined because the caller only looks for a
  // part of them.
  QTimer::singleShot(0, [text] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<qz::qzMessageBox*>(widget);
      if (!box || !box->isVisible()) continue;
      for (const QLabel* label : box->findChildren<QLabel*>()) *text += label->text() + "|";
      QMetaObject::invokeMethod(box, "reject");
    }
  });
}

// QDesktopServices calls a URL handler by slot name on a QObject, hence a class with a slot
// instead of a lambda.
class UrlRecorder : public QObject {
  Q_OBJECT
public slots:
  void open(const QUrl& url) { mOpened.push_back(url); }

public:
  std::vector<QUrl> mOpened;
};

TEST(MetaAnnotationItemWidget, LinksOpenOnlyForWebAndMail) {
  // Every scheme met below gets a handler, so a link the filter let through
  // would be recorded here instead of reaching the desktop.
  const std::vector<const char*> schemes = {"https", "http", "mailto", "file", "javascript", "data", "ftp"};
  UrlRecorder recorder;
  for (const char* scheme : schemes) QDesktopServices::setUrlHandler(scheme, &recorder, "open");
  struct Case {
    QString target;
    bool opened;
  };
  const std::vector<Case> cases = {
      {"https://example.org/a", true},
      {"mailto:someone@example.org", true},
      {"HTTP://EXAMPLE.ORG/Sheet", true},
      {"file:///etc/passwd", false},
      {"FILE:///etc/passwd", false},
      {" file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"JavaScript:alert(1)", false},
      {"data:text/html,<b>x</b>", false},
      {"ftp://example.org/a", false},
      {"www.example.org/a", false},
      {"/etc/passwd", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.toStdString());
    recorder.mOpened.clear();
    MetaAnnotationItemWidget row;
    row.setData("Doc", "<a href=\"" + c.target + "\">Sheet</a>");
    row.resize(600, 30);
    auto* button = row.findChild<QPushButton*>("urlButton");
    // A value holding a link is shown as a button, and the plain value label gives way to it.
    EXPECT_FALSE(button->isHidden());
    EXPECT_TRUE(row.findChild<QLabel*>("valueLabel")->isHidden());
    qztest::LogCapture log;
    QString shown;
    // Only a refused link brings up a message box. It is modal, so its answer has to be scheduled
    // before the click.
    if (!c.opened) AnswerMessageBox(&shown);
    button->click();
    EXPECT_EQ(recorder.mOpened.size(), c.opened ? 1u : 0u);
    if (!c.opened) {
      // Message and log must quote the target as given, including letter case and the leading
      // space.
      EXPECT_TRUE(shown.contains("Unable to open the link " + c.target)) << shown.toStdString();
      EXPECT_TRUE(log.has(qz::WARNING, "", "Refused to open the link " + c.target.toStdString()));
    }
  }
  // Handlers are registered for the whole application and would otherwise still point to the
  // recorder after it is destroyed.
  for (const char* scheme : schemes) QDesktopServices::unsetUrlHandler(scheme);
}

TEST(MetaAnnotationItemWidget, NarrowRowElidesTheKey) {
  MetaAnnotationItemWidget row;
  const QString key = "A rather long key that needs room";
  row.setData(key, "<b>value</b>");
  // Qt delivers resize events only to a shown widget, and the key is expected to be fitted as the
  // row changes its width.
  row.show();
  row.resize(2000, 30);
  auto* keyLabel = row.findChild<QLabel*>("keyLabel");
  auto* valueLabel = row.findChild<QLabel*>("valueLabel");
  EXPECT_EQ(keyLabel->text(), key);
  EXPECT_EQ(valueLabel->text(), "<b>value</b>");
  // Plain text format makes the label show the tags literally instead of rendering the value in
  // bold.
  EXPECT_EQ(valueLabel->textFormat(), Qt::PlainText);
  EXPECT_TRUE(keyLabel->toolTip().isEmpty());

  row.resize(126, 30);
  const QFontMetrics metrics(keyLabel->font());
  EXPECT_NE(keyLabel->text(), key);
  // The shortened key is measured in the label's own font and must fit into 60 pixels at this row
  // width. The tooltip then carries the full key, which it did not need to do while the key was
  // readable.
  EXPECT_LE(metrics.horizontalAdvance(keyLabel->text()), 60);
  EXPECT_EQ(keyLabel->toolTip(), key);
  // The value's tip shows the markup as text.
  QTextDocument tip;
  // Reading the tip as HTML must give back the tags as characters, which works only if they were
  // escaped. Unescaped, the plain text would be just "value".
  tip.setHtml(valueLabel->toolTip());
  EXPECT_EQ(tip.toPlainText(), "<b>value</b>");
}

} // namespace

#include "AnnotationTaskWidgetTest.moc"
