#include "AdapterDatabase.h"
#include "ViewerWithHub.h"

#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/ConfigurationSelectorWidget.h>
#include <LumerisPlugin/ConflictWidget.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/TabSessionWidget.h>
#include <LumerisPlugin/TaskbarProgress.h>
#include <LumerisPlugin/kv3DWidget.h>

#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>
#include <KalViewer/KalActionAccordionWidget.h>
#include <KalViewer/kalNavigationModeAction.h>
#include <KalViewer/kalXRayAction.h>
#include <KevraneDBAdapter/AttributesDictionnary.h>
#include <KevraneDBAdapter/MetadataEngine.h>
#include <qzGlView/qzAspectRatioLayout.h>

#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using kv::client::KevraneWidget;
using App = kal::qzDMIApplication;
using lumerisplugintest::StartedViewer;

// A started plug-in over the engine named ("software" or "deferred", the
// OpenGL one), with its 3D view.
QVariantMap engine(const char* name) { return {{QStringLiteral("engine"), QString::fromLatin1(name)}}; }

QStringList toolBarNames(const KevraneWidget& widget) {
  QStringList names;
  for (const kal::KalActionAccordionWidget* accordion : widget.getToolBarWidgets()) names << accordion->objectName();
  return names;
}

// What the tool bar's layout holds, left to right: object names, "|" for a
// separator, "~" for the spacer.
QStringList toolBarLayout(const KevraneWidget& widget) {
  QStringList items;
  const QLayout* layout = widget.findChild<QFrame*>(QStringLiteral("statusFrame"))->layout();
  for (int index = 0; index < layout->count(); ++index) {
    const QWidget* item = layout->itemAt(index)->widget();
    if (!item)
      items << QStringLiteral("~");
    else if (item->property("class").toString() == QLatin1String("vLine"))
      items << QStringLiteral("|");
    else
      items << item->objectName();
  }
  return items;
}

TEST(LumerisPluginMainWidget, FormNamesSplittersAndButtonsBoundByName) {
  KevraneWidget widget(nullptr, nullptr);
  EXPECT_EQ(widget.objectName(), QStringLiteral("KevraneWidget"));
  EXPECT_TRUE(widget.windowFlags() & Qt::FramelessWindowHint);
  struct Case {
    const char* name;
    const char* type;
  };
  const Case cases[] = {
      {"headerFrame", "QFrame"},          {"topHeaderFrame", "QFrame"},        {"applicationStatusFrame", "QFrame"},
      {"informationButton", "QPushButton"}, {"projectName", "QLabel"},       {"configurationButton", "QPushButton"},
      {"confWarningLabel", "QLabel"},     {"confLoaderWidget", "qz::LoaderWidget"}, {"widgetFrame", "QFrame"},
      {"sessionNameLabel", "QLabel"},     {"connectionMode", "QLabel"},        {"mailButton", "QPushButton"},
      {"optionsButton", "QPushButton"},   {"helpButton", "QPushButton"},       {"minimizeButton", "QPushButton"},
      {"maximizeButton", "QPushButton"},  {"closeButton", "QPushButton"},      {"bottomHeaderFrame", "QFrame"},
      {"menuFrame", "QFrame"},            {"configurationFrame", "QFrame"},    {"fileButton", "QPushButton"},
      {"sessionFrame", "QFrame"},         {"searchFrame", "QFrame"},           {"mainFrame", "QFrame"},
      {"panelFrame", "QFrame"},           {"toolsFrame", "QFrame"},            {"informationFrame", "QFrame"},
      {"primaryFrame", "QFrame"},         {"centralWidget", "QWidget"},        {"statusFrame", "QFrame"},
      {"sizeGrip", "QSizeGrip"},
  };
  for (const Case& c : cases) {
    const QList<QWidget*> found = widget.findChildren<QWidget*>(QLatin1String(c.name));
    ASSERT_EQ(found.size(), 1) << c.name;
    EXPECT_TRUE(found.front()->inherits(c.type)) << c.name << " is a " << found.front()->metaObject()->className();
  }
  EXPECT_TRUE(widget.findChild<QPushButton*>(QStringLiteral("maximizeButton"))->isCheckable());
  EXPECT_EQ(widget.findChild<QFrame*>(QStringLiteral("headerFrame"))->height(), 74);

  // The tab order of the form, along the focus chain (which passes through
  // widgets that take no focus too).
  const QStringList tabOrder{"informationButton", "optionsButton", "helpButton", "minimizeButton",
                             "maximizeButton",    "closeButton",   "fileButton", "configurationButton"};
  QStringList chain;
  QWidget* link = widget.findChild<QWidget*>(tabOrder.front());
  for (int step = 0; step < 100 && chain.size() < tabOrder.size(); ++step, link = link->nextInFocusChain())
    if (tabOrder.contains(link->objectName())) chain << link->objectName();
  EXPECT_EQ(chain, tabOrder);

  // Left panel beside the primary area, tools over information; no side
  // can be collapsed.
  struct Split {
    const char* first;
    const char* second;
    Qt::Orientation orientation;
  };
  for (const Split& split : {Split{"panelFrame", "primaryFrame", Qt::Horizontal},
                             Split{"toolsFrame", "informationFrame", Qt::Vertical}}) {
    auto* splitter = qobject_cast<QSplitter*>(widget.findChild<QWidget*>(QLatin1String(split.first))->parentWidget());
    ASSERT_NE(splitter, nullptr) << split.first;
    EXPECT_EQ(splitter->orientation(), split.orientation);
    EXPECT_EQ(splitter->widget(1)->objectName(), QLatin1String(split.second));
    EXPECT_FALSE(splitter->isCollapsible(0));
    EXPECT_FALSE(splitter->isCollapsible(1));
  }
  EXPECT_EQ(widget.get3DWidget()->parentWidget(), widget.getCentralWidget());
  EXPECT_NE(qobject_cast<qz::qzAspectRatioLayout*>(widget.getCentralWidget()->layout()), nullptr);
  EXPECT_EQ(widget.getTabSessionWidget()->parentWidget()->objectName(), QStringLiteral("sessionFrame"));
  EXPECT_EQ(widget.getToolsFrame()->objectName(), QStringLiteral("toolsFrame"));
  EXPECT_EQ(widget.getPanelFrame()->objectName(), QStringLiteral("panelFrame"));

  // The window buttons reach their slots through their names.
  widget.initializeWidget();
  widget.resize(400, 300);
  widget.show();
  auto* maximize = widget.findChild<QPushButton*>(QStringLiteral("maximizeButton"));
  QTest::mouseClick(maximize, Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_TRUE(widget.isMaximized());
  EXPECT_TRUE(maximize->isChecked());
  QTest::mouseClick(maximize, Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_FALSE(widget.isMaximized());

  // A positive aspect ratio keeps the 3D widget at it, centred; 0 fills
  // the area again.
  QWidget* area = widget.getCentralWidget();
  QWidget* view = widget.get3DWidget();
  widget.setCentralWidgetAspectRatio(2.0f);
  area->layout()->activate();
  EXPECT_NEAR(view->width(), 2 * view->height(), 2);
  EXPECT_LE((view->geometry().center() - area->rect().center()).manhattanLength(), 2);
  widget.setCentralWidgetAspectRatio(0.0f);
  area->layout()->activate();
  EXPECT_EQ(view->size(), area->size());

  // The help menu: the manual, a separator, the about box.
  const QMenu* help = widget.findChild<QPushButton*>(QStringLiteral("helpButton"))->menu();
  ASSERT_NE(help, nullptr);
  ASSERT_EQ(help->actions().size(), 3);
  EXPECT_EQ(help->actions()[0]->text(), QStringLiteral("User manual"));
  EXPECT_TRUE(help->actions()[1]->isSeparator());
  EXPECT_EQ(help->actions()[2]->text(), QStringLiteral("About"));
  kv::client::ConfigurationSelectorWidget* selector = widget.getConfigurationSelector();
  ASSERT_NE(selector, nullptr);
  EXPECT_EQ(selector->parentWidget(), &widget);
  EXPECT_FALSE(selector->isVisible());
  // The conflicts dialog keeps its form's name, in a window of its own that
  // the busy state does not disable.
  const kv::client::ConflictWidget* conflicts = widget.getConflictWidget();
  ASSERT_NE(conflicts, nullptr);
  EXPECT_EQ(conflicts->objectName(), QStringLiteral("ConflictWidget"));
  EXPECT_EQ(conflicts->parentWidget(), nullptr);

  // The configuration button opens the selector modally, in selector mode;
  // the automatic switch is the selector's check box.
  selector->setEditorMode(true);
  // Ends the modal run; after an earlier test closed a window (which ends
  // the application's loop) the nested loop returns at once, and the timer
  // then fires on the next events.
  QTimer::singleShot(0, selector, [selector] { selector->reject(); });
  widget.findChild<QPushButton*>(QStringLiteral("configurationButton"))->click();
  EXPECT_FALSE(selector->isEditorMode());
  QCoreApplication::processEvents();
  EXPECT_FALSE(selector->isVisible());
  widget.setAutoSwitchEnabled(false);
  EXPECT_FALSE(selector->isAutoSwitchEnabled());
  selector->setAutoSwitchEnabled(true);
  EXPECT_TRUE(widget.isAutoSwitchEnabled());

  // A left-button drag on the header moves the frameless window.
  QWidget* header = widget.findChild<QWidget*>(QStringLiteral("headerFrame"));
  const QPoint start = widget.pos();
  const auto send = [header](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, header->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(header, &event);
  };
  send(QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
  send(QEvent::MouseMove, QPoint(60, 40), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, QPoint(60, 40), Qt::NoButton);
  EXPECT_EQ(widget.pos() - start, QPoint(50, 30));
}

TEST(LumerisPluginMainWidget, TaskBarProgressFollowsTheBusyState) {
  KevraneWidget widget(nullptr, nullptr);
  const kv::client::TaskbarProgress& progress = widget.getTaskbarProgress();
  EXPECT_FALSE(progress.isActive());
  struct Case {
    App::AppStatus status;
    bool active;
  };
  // Loading, saving and computing show a progress; cancelling is an error,
  // which shows none, as idle and the other states do.
  const Case cases[] = {{App::AppStatusImporting, true},  {App::AppStatusCancelling, false},
                        {App::AppStatusStoring, true},    {App::AppStatusBusy4, false},
                        {App::AppStatusExporting, true},  {App::AppStatusIdle, false}};
  for (const Case& c : cases) {
    widget.onApplicationStatusChanged(c.status);
    EXPECT_EQ(progress.isActive(), c.active) << int(c.status);
    widget.setProgress(0.5f);
    widget.setProgress(-1.0f);
    EXPECT_EQ(progress.isActive(), c.active) << "values never change the state, status " << int(c.status);
  }
  EXPECT_FLOAT_EQ(widget.getProgress(), -1.0f);
}

TEST(LumerisPluginMainWidget, SoftwareToolBarFollowsItsActions) {
  StartedViewer v(false, engine("software"));
  ASSERT_TRUE(v.ok);
  KevraneWidget* main = v.plugin->editKevraneWidget();
  kal::kalActionManager* actions = v.viewer.getActionManager();
  const QStringList names = toolBarNames(*main);
  EXPECT_FALSE(names.contains(QStringLiteral("XRay"))) << "no X-ray with the software engine";
  ASSERT_FALSE(names.isEmpty());
  EXPECT_EQ(names.front(), QStringLiteral("centerCamera"));
  for (const char* name : {"measureaction", "cutplaneaction", "quickexportaction"})
    if (actions->getActionByName(name)) {
      EXPECT_TRUE(names.contains(QLatin1String(name))) << name;
    }
  // The start's build declares no annotation view type.
  EXPECT_FALSE(names.contains(QStringLiteral("annotationAction")));
  // Accordions and separators, the spacer, then the power-saving
  // indicator, the application status and the size grip at the right end.
  const QStringList layout = toolBarLayout(*main);
  EXPECT_EQ(layout.count(QStringLiteral("|")), 2);
  ASSERT_GE(layout.size(), 4);
  EXPECT_EQ(layout.mid(layout.size() - 4),
            (QStringList{QStringLiteral("~"), QStringLiteral("powerSavingIndicator"),
                         QStringLiteral("applicationStatusWidget"), QStringLiteral("sizeGrip")}));
  EXPECT_EQ(layout.indexOf(QStringLiteral("centerCamera")), 0);

  kal::kalAction* centre = actions->getActionByName("centerCamera");
  ASSERT_NE(centre, nullptr);
  EXPECT_EQ(centre->shortcut(), QKeySequence(Qt::Key_Space));
  EXPECT_EQ(centre->getStateVisualizationMap().keys(), QList<int>{0});
  // A build loaded completely centres the camera, through the action.
  QSignalSpy centred(centre, &QAction::triggered);
  v.viewer.notifyAppEvent(kal::kalAppEventCompleteLoading);
  EXPECT_EQ(centred.count(), 1);

  // An action's accordion follows its enabled state at once.
  kal::kalAction* measure = actions->getActionByName("measureaction");
  ASSERT_NE(measure, nullptr);
  auto* accordion = main->findChild<kal::KalActionAccordionWidget*>(QStringLiteral("measureaction"));
  ASSERT_NE(accordion, nullptr);
  measure->setEnabled(false);
  EXPECT_FALSE(accordion->isEnabled());
  measure->setEnabled(true);
  EXPECT_TRUE(accordion->isEnabled());

  // A build that declares no annotation view type loses the annotation
  // accordion (a second window, whose tool bar has not seen a build yet).
  KevraneWidget second(&v.viewer, nullptr);
  second.initializeActions();
  const QStringList secondNames = toolBarNames(second);
  ASSERT_TRUE(secondNames.contains(QStringLiteral("annotationAction")));
  kv::client::AttributesDictionnary noViewTypes;
  second.onDmuLoaded(&noViewTypes);
  EXPECT_FALSE(toolBarNames(second).contains(QStringLiteral("annotationAction")));
  EXPECT_EQ(second.findChild<QWidget*>(QStringLiteral("annotationAction")), nullptr);
  EXPECT_EQ(toolBarNames(second).size(), secondNames.size() - 1);
}

TEST(LumerisPluginMainWidget, XRayLeadsTheToolBarOnlyWithTheOpenGLEngine) {
  struct Case {
    const char* engine;
    QStringList firstTwo;
  };
  const Case cases[] = {
      {"software", {QStringLiteral("centerCamera"), QStringLiteral("changeNavigationMode")}},
      {"deferred", {QStringLiteral("XRay"), QStringLiteral("centerCamera")}},
  };
  for (const Case& c : cases) {
    StartedViewer v(false, engine(c.engine));
    ASSERT_TRUE(v.ok) << c.engine;
    // The viewer application's built-in actions, which this harness does
    // not make, before a second window builds its tool bar.
    kal::kalActionManager* actions = v.viewer.getActionManager();
    auto xRay = std::make_unique<kal::kalXRayAction>(&v.viewer);
    auto navigation = std::make_unique<kal::kalNavigationModeAction>(&v.viewer);
    ASSERT_TRUE(actions->addAction(xRay.get()));
    ASSERT_TRUE(actions->addAction(navigation.get()));
    {
      KevraneWidget second(&v.viewer, nullptr);
      second.initializeActions();
      EXPECT_EQ(toolBarNames(second).mid(0, 2), c.firstTwo) << c.engine;
      // An action deleted by its owner takes its accordion along, so that
      // no button is left on a deleted action.
      actions->removeAction(navigation.get());
      navigation.reset();
      EXPECT_FALSE(toolBarNames(second).contains(QStringLiteral("changeNavigationMode"))) << c.engine;
      EXPECT_EQ(second.findChild<QWidget*>(QStringLiteral("changeNavigationMode")), nullptr) << c.engine;
    }
    // The second window took out of the manager only what it had put in.
    EXPECT_NE(actions->getActionByName("centerCamera"), nullptr) << c.engine;
    EXPECT_NE(actions->getActionByName("Quit"), nullptr) << c.engine;
    actions->removeAction(xRay.get());
  }
}

// A build of the run's cluster whose attribute dictionary, read by the
// adapter over PostgreSQL, declares an annotation view type.
class LumerisPluginMainWidgetBuild : public adaptertest::AdapterDatabase {
protected:
  void SetUp() override {
    AdapterDatabase::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(run(R"(CREATE TABLE "Metadata"."AnnotationViewTypes" (typeid int4, typename text);
        INSERT INTO "Metadata"."AnnotationViewTypes" VALUES (1, 'Plan');
        INSERT INTO "Metadata".elasticsearchscroll VALUES ('com.3davavi:indexinfo',
        convert_to('{"internal":{"metadata":{"len":{"type":"integer"}}}}', 'UTF8'),
        'indexdocument', ARRAY['compressionlevel=-2']);)"),
              "");
    mEngine = std::make_unique<kv::client::MetadataEngine>(QStringLiteral("kevrane"), nullptr);
  }
  void TearDown() override {
    mServices.reset();
    mEngine.reset();
    AdapterDatabase::TearDown();
  }
  std::unique_ptr<kv::client::MetadataEngine> mEngine;
  std::unique_ptr<kv::client::CommonServices> mServices = std::make_unique<kv::client::CommonServices>(nullptr);
};

TEST_F(LumerisPluginMainWidgetBuild, AnnotationViewTypesKeepTheAnnotationAccordion) {
  ASSERT_TRUE(mEngine->connectToDB("t", mDmuInfo, mPool.get(), mParameters, nullptr, mQueryUrl, mToken,
                                   mGeometricCache, mServices.get()));
  // Read before the viewer starts, as the dictionary's own tests do.
  kv::client::AttributesDictionnary& dictionary = *mServices->editAttributesDictionnary();
  dictionary.requestInitializeDictionnary(mEngine->getKvDbAdapter(), nullptr);
  ASSERT_TRUE(adaptertest::WaitFor([&] { return dictionary.isInitialized(); }));
  ASSERT_FALSE(dictionary.getAnnotationViewTypes().isEmpty());
  StartedViewer v(false, engine("software"));
  ASSERT_TRUE(v.ok);
  // A window of the test's own: the start's build, which declares no view
  // type, already took the accordion out of the plug-in's window.
  KevraneWidget main(&v.viewer, nullptr);
  main.initializeActions();
  const QStringList before = toolBarNames(main);
  ASSERT_TRUE(before.contains(QStringLiteral("annotationAction")));
  main.onDmuLoaded(&dictionary);
  EXPECT_EQ(toolBarNames(main), before);
}

} // namespace
