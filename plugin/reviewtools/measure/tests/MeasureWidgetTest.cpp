// The measure panel without the viewer: the build unit, the camera, the
// context menu and the failure message come from the test (the panel's
// environment), the clipboard is the offscreen platform's own.
#include <LumerisPlugin/MeasureWidget.h>

#include "QzLogCapture.h"

#include <JsonKit/Json2Variant.h>
#include <qzSceneGraph/qzAnnotationText.h>
#include <qzSceneGraph/qzAnnotationView.h>
#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

namespace {

using kv::client::MeasureWidget;
using V = Wm4::Vector3<float>;

// Clipboard format that carries the measure as JSON beside the plain text. One test parses its
// content, the context menu test only asks whether it is there.
constexpr const char* cViewMime = "application/x-com.3davavi:annotationview";

// Builds a new panel for each test. The environment's callbacks capture the fixture and read its
// fields when called, so a test can change unit, chooseCopy or formatting after construction and
// the panel meets the new value at its next call.
struct MeasureWidgetTest : ::testing::Test {
  MeasureWidgetTest() {
    MeasureWidget::Environment environment;
    environment.buildUnit = [this] { return unit; };
    environment.camera = [this](V& d, V& u) {
      d = direction;
      u = up;
      return true;
    };
    // Takes the place of a modal menu: it records what was offered and answers at once, so no
    // event loop blocks the test. A null result is what QMenu gives when the user dismisses it.
    environment.execMenu = [this](QMenu& menu, const QPoint&) {
      ++menus;
      menuTexts.clear();
      for (const QAction* action : menu.actions()) menuTexts << action->text();
      return chooseCopy && !menu.actions().isEmpty() ? menu.actions().first() : nullptr;
    };
    environment.reportFailure = [this] { ++failures; };
    environment.coordinatesFormatting = [this](const V& point) {
      formatted.push_back(point);
      return formatting;
    };
    panel = std::make_unique<MeasureWidget>(nullptr, nullptr, Qt::WindowFlags(), environment);
  }

  // Looks for a line edit first, then for a label, so values and units are read the same way. An
  // unknown name fails the test and gives an empty text instead of a null dereference.
  QString text(const char* name) const {
    if (auto* edit = panel->findChild<QLineEdit*>(QString::fromLatin1(name))) return edit->text();
    if (auto* label = panel->findChild<QLabel*>(QString::fromLatin1(name))) return label->text();
    ADD_FAILURE() << "no control " << name;
    return QString();
  }
  // Goes through the combo box, as a user would, so the panel's own reaction to the change runs.
  // Index and mode are the same number.
  void setMode(int mode) { panel->findChild<QComboBox*>(QStringLiteral("modeComboBox"))->setCurrentIndex(mode); }
  void openMenu() {
    // sendEvent delivers synchronously: when openMenu returns, the menu has been answered and any
    // copy is done.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(1, 1));
    QApplication::sendEvent(panel.get(), &event);
  }

  ofUnit::Unit unit = ofUnit::U_Millimeter;
  V direction{0.0f, 0.0f, -1.0f};
  V up{0.0f, 1.0f, 0.0f};
  bool chooseCopy = true;
  int menus = 0;
  QStringList menuTexts;
  int failures = 0;
  QMap<QString, QVariant> formatting;
  std::vector<V> formatted;
  // Declared last, hence destroyed first: the callbacks never outlive the fields they read.
  std::unique_ptr<MeasureWidget> panel;
};

TEST_F(MeasureWidgetTest, StartsEmptyInCoordinatesMode) {
  EXPECT_EQ(panel->mode(), 0);
  const auto* modes = panel->findChild<QComboBox*>(QStringLiteral("modeComboBox"));
  ASSERT_EQ(modes->count(), 3);
  const char* const names[] = {"Coordinates", "Point / Point", "Object / Object"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(modes->itemText(i), QString::fromLatin1(names[i]));
    EXPECT_EQ(modes->itemData(i).toInt(), i);
  }
  EXPECT_FALSE(panel->isVisible());
  for (const char* name : {"lengthEdit", "unitLabel", "unitX", "coordXEdit", "coordUnitX", "coordUnitZ"})
    EXPECT_TRUE(text(name).isEmpty()) << name;
}

TEST_F(MeasureWidgetTest, CoordinatesShowSignedValuesInTheBuildUnit) {
  // The unit changes only the label: 1250.5 stays 1250.50 and is not converted. The three inputs
  // are exact binary fractions, so rounding cannot disturb the two decimals.
  unit = ofUnit::U_Meter;
  panel->onPick(7, V(1250.5f, -3.25f, 12.0f));
  EXPECT_EQ(text("coordXEdit"), "1250.50");
  EXPECT_EQ(text("coordYEdit"), "-3.25");
  EXPECT_EQ(text("coordZEdit"), "12.00");
  EXPECT_EQ(text("coordUnitY"), "m");
}

TEST_F(MeasureWidgetTest, PointToPointMeasuresEachPairOfPicks) {
  setMode(1);
  panel->onPick(1, V(1.0f, 2.0f, 3.0f));
  EXPECT_TRUE(text("lengthEdit").isEmpty());
  // The difference is (3, -4, 0), so the length is sqrt(9 + 16) = 5, and Y is shown as 4.00
  // without its sign.
  panel->onPick(1, V(4.0f, -2.0f, 3.0f));
  EXPECT_EQ(text("lengthEdit"), "5.00");
  EXPECT_EQ(text("xEdit"), "3.00");
  // Components are absolute values.
  EXPECT_EQ(text("yEdit"), "4.00");
  EXPECT_EQ(text("zEdit"), "0.00");
  EXPECT_EQ(text("unitLabel"), "mm");
  // A third pick starts a new measure there.
  panel->onPick(1, V(9.0f, 9.0f, 9.0f));
  EXPECT_TRUE(text("lengthEdit").isEmpty());
  EXPECT_EQ(panel->pointA(), V(9.0f, 9.0f, 9.0f));
  // Only Z differs, by 10.5 - 9 = 1.5, which shows that the pair starts at the third pick and not
  // at an earlier one.
  panel->onPick(1, V(9.0f, 9.0f, 10.5f));
  EXPECT_EQ(text("lengthEdit"), "1.50");
  // Switching mode clears the display and the pick index.
  setMode(2);
  setMode(1);
  EXPECT_TRUE(text("lengthEdit").isEmpty());
  // The first pick after coming back must open a new pair, so there is still no length to show.
  panel->onPick(1, V(0.0f, 0.0f, 0.0f));
  EXPECT_TRUE(text("lengthEdit").isEmpty());
}

TEST_F(MeasureWidgetTest, TheUnitFollowsTheOpenedBuild) {
  setMode(1);
  panel->onPick(1, V(0.0f, 0.0f, 0.0f));
  panel->onPick(1, V(1.5f, 0.0f, 0.0f));
  EXPECT_EQ(text("unitLabel"), "mm");
  unit = ofUnit::U_Meter;
  // The new unit is in place before the reset, and the picks are then repeated: the same 1.5 now
  // reads in metres, again without conversion.
  panel->resetThread();
  panel->onPick(1, V(0.0f, 0.0f, 0.0f));
  panel->onPick(1, V(1.5f, 0.0f, 0.0f));
  EXPECT_EQ(text("lengthEdit"), "1.50");
  EXPECT_EQ(text("unitLabel"), "m");
}

TEST_F(MeasureWidgetTest, AnObjectMeasureWithoutABuildFailsAndUnlocks) {
  setMode(2);
  // Installed before the picks, so that the message is caught whenever the measure writes it.
  qztest::LogCapture log;
  // Not a geometry instance of the build: ignored.
  panel->onPick(0x40000005, V(0.0f, 0.0f, 0.0f));
  panel->onPick(3, V(0.0f, 0.0f, 0.0f));
  // Had the ignored pick been counted, instance 3 would have been the second object and the panel
  // would be locked here already.
  EXPECT_FALSE(panel->isLocked());
  panel->onPick(4, V(0.0f, 0.0f, 0.0f));
  EXPECT_TRUE(panel->isLocked());
  // Bounds the wait: a measure that never ends fails the expectation below instead of hanging the
  // test run.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (panel->isLocked() && std::chrono::steady_clock::now() < end) {
    // No viewer draws frames here, so the test supplies them by hand; the panel gets its chance to
    // finish and unlock in this call.
    panel->onFrameUpdate();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(panel->isLocked());
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(log.count("MeasureThread, loader is not ready"), 1);
  EXPECT_TRUE(text("lengthEdit").isEmpty());
}

// With an empty formatting the text is bracketed and uses the shortest form of each number, 12 and
// not the 12.00 of the panel. With entries, exactly those formats are offered and the bracketed
// text is gone.
TEST(MeasureCopy, CoordinatesWithoutAFormattingAreBracketed) {
  const auto mime = MeasureWidget::MakeCoordinatesMimeData({}, V(1250.5f, -3.25f, 12.0f));
  EXPECT_EQ(mime->text(), "[1250.5,-3.25,12]");
  const auto formatted =
      MeasureWidget::MakeCoordinatesMimeData({{"text/plain", QByteArray("X=1")}, {"text/x-a", QByteArray("b")}}, V());
  EXPECT_EQ(formatted->formats(), (QStringList{"text/plain", "text/x-a"}));
  EXPECT_EQ(formatted->data("text/x-a"), "b");
}

TEST_F(MeasureWidgetTest, ADistanceCopiesAMeasureViewAndItsText) {
  struct Case {
    const char* name;
    V a, b, up;
  };
  // Across the up vector; along it and with A = B the plane faces the viewer.
  const Case cases[] = {{"across", V(0, 0, 0), V(12.34f, 0, 0), V(0, 1, 0)},
                        {"along up", V(0, 0, 0), V(0, 12.34f, 0), V(0, 1, 0)},
                        {"same point", V(1, 1, 1), V(1, 1, 1), V(0, 1, 0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto mime = MeasureWidget::MakeMeasureMimeData(c.a, c.b, V(0, 0, -1), c.up, "12.34mm");
    EXPECT_EQ(mime->text(), "12.34mm");
    const QByteArray json = mime->data(cViewMime);
    const auto parsed = nlohmann::json::parse(json.toStdString());
    // Fatal on a mismatch, because the first view is taken by index further down.
    ASSERT_EQ(parsed["views"].size(), 1u);
    EXPECT_TRUE(parsed["rasters"].empty());
    // With A = B the direction between the points has no length, and normalising it could give a
    // non-finite number. JSON has no such numbers, so both spellings they might leave behind are
    // searched for.
    EXPECT_EQ(json.indexOf("null"), -1) << json.toStdString();
    EXPECT_EQ(json.toLower().indexOf("nan"), -1) << json.toStdString();

    qz::qzVariant::qzVariantMapImpl root;
    // Reads the JSON back through the application's own converter and view factory, so the test
    // covers what a paste would rebuild and not just the text.
    ASSERT_TRUE(qz::json::Json2Variant::Convert(json.constData(), std::uint64_t(json.size()), root));
    std::vector<std::string> errors;
    const auto view = qz::qzAnnotationView::FromVariantMap(root["views"].editList()[0].editMap(), errors);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->GetName(), "Measure");
    EXPECT_NEAR(view->mNormal.Length(), 1.0f, 1e-5f);
    // The camera looks along (0, 0, -1), so a plane that faces the viewer has its normal towards
    // +Z.
    EXPECT_GT(view->mNormal.Z(), 0.5f) << "faces the viewer";
    ASSERT_EQ(view->mAnnotations.size(), 1u);
    const auto& label = *view->mAnnotations.front();
    EXPECT_EQ(label.mFlags, 0xE1);
    ASSERT_EQ(label.mMeasureLeaders.size(), 1u);
    EXPECT_EQ(label.mMeasureLeaders.front().mArrowDirection, qz::qzAnnotationInterface::ARROW_OUTOUT);
    // The dimension's ends come back to the measured points.
    qz::qzGenericTransformation<float> plane;
    view->getPlaneTransform(plane);
    const V a = plane.ApplyForward(label.mMeasureLeaders.front().mPointA, true);
    const V b = plane.ApplyForward(label.mMeasureLeaders.front().mPointB, true);
    EXPECT_NEAR((a - c.a).Length(), 0.0f, 1e-4f);
    EXPECT_NEAR((b - c.b).Length(), 0.0f, 1e-4f);
  }
}

TEST_F(MeasureWidgetTest, TheContextMenuCopiesTheCurrentResult) {
  // A known text to start from: it must survive the dismissed menu below.
  QApplication::clipboard()->setText(QStringLiteral("before"));
  setMode(1);
  panel->onPick(1, V(0.0f, 0.0f, 0.0f));
  panel->onPick(1, V(12.34f, 0.0f, 0.0f));
  chooseCopy = false;
  openMenu();
  EXPECT_EQ(menus, 1);
  EXPECT_EQ(menuTexts, QStringList{QStringLiteral("Copy")});
  EXPECT_EQ(QApplication::clipboard()->text(), "before");
  chooseCopy = true;
  openMenu();
  EXPECT_EQ(QApplication::clipboard()->text(), "12.34mm");
  EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(cViewMime));

  setMode(0);
  panel->onPick(1, V(1250.5f, -3.25f, 12.0f));
  openMenu();
  EXPECT_EQ(QApplication::clipboard()->text(), "[1250.5,-3.25,12]");
  // The build's script formats the point when it knows how.
  formatting = {{"text/plain", QByteArray("X=1250.5")}, {"text/x-point", QByteArray("1250.5;-3.25;12")}};
  openMenu();
  // Shows that the formatter was asked about the picked point itself, not about rounded values
  // from the display.
  EXPECT_EQ(formatted.back(), V(1250.5f, -3.25f, 12.0f));
  EXPECT_EQ(QApplication::clipboard()->text(), "X=1250.5");
  EXPECT_EQ(QApplication::clipboard()->mimeData()->data("text/x-point"), "1250.5;-3.25;12");
}

} // namespace
