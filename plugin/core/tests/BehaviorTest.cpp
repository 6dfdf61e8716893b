// The picking behaviour over a started viewer on the software engine: the
// engine's id plane is painted by the test (instance 7 on the left half,
// 9 on the right, 3 along the bottom, nothing along the top), so that every
// pick is known in advance. Events go straight to the behaviour's filter.

#include "ViewerWithHub.h"

#include <LumerisPlugin/AnnotationViewManager.h>
#include <LumerisPlugin/Behavior.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/DeclarativeManager.h>
#include <LumerisPlugin/GuiServices.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/Selection.h>

#include <Drawing/DrawingController.h>
#include <KalKernel/KalNavigationManager.h>
#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMRenderer.h>
#include <qzSoftwareRenderer/qzSoftwareRendererEngine.h>
#include <qzSoftwareRenderer/qzSoftwareRenderingContext.h>
#include <qzSoftwareRenderer/srDrawBuffer.h>

#include <QApplication>
#include <QGraphicsRectItem>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

using lumerisplugintest::StartedViewer;

constexpr std::uint32_t kLeft = 7, kRight = 9, kBottom = 3;
constexpr int kEmptyRows = 10, kBottomRows = 20;

struct PickingViewer : StartedViewer {
  PickingViewer() : StartedViewer(false, {{"engine", "software"}}) {
    if (!ok) return;
    engine = dynamic_cast<qz::qzSoftwareRendererEngine*>(viewer.getDMRenderer()->getEngine());
    behavior = plugin->editBehavior();
    selection = plugin->editSelection();
    rectangle = plugin->getKevraneWidget()->getDeclarativeManager()->getSelectionRectangle();
    navigation = plugin->getNavigationManager();
    ok = engine && behavior && selection && rectangle && navigation;
    if (!ok) return;
    engine->updateEngine();
    engine->restorePreviousFrame();
    engine->getViewport(width, height);
    ok = engine->editSoftwareContext()->drawBuffer && width > 100 && height > 2 * (kEmptyRows + kBottomRows);
    if (ok) navigation->setNavigationMode(kal::KalNavigationManager::ArcBall, false);
  }
  // Frames that ran since (a menu's event loop) may have drawn over it.
  void paint() const {
    sr::srDrawBuffer* buffer = engine->editSoftwareContext()->drawBuffer;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const std::uint32_t id = y < kEmptyRows ? 0 : y >= height - kBottomRows ? kBottom : x < width / 2 ? kLeft : kRight;
        const std::uint32_t word = buffer->getPixelIndex(std::uint32_t(x), std::uint32_t(height - 1 - y));
        buffer->editIdentifierChannel()[word] = id;
        buffer->editDepthChannel()[word] = id ? 0.2f : 0.0f;
      }
  }
  void select(const std::vector<std::uint32_t>& ids) const {
    kv::tGIIDVector list;
    for (std::uint32_t id : ids) list.insert(kv::BuildSource, id);
    selection->setSelection(list, kv::client::Selection::Replace, nullptr);
  }
  std::vector<std::uint32_t> selected() const { return selection->getSelection().getList(kv::BuildSource); }
  // Whether a move of the gesture left the band shown.
  mutable bool bandSeen = false;
  void send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
            Qt::KeyboardModifiers modifiers) const {
    QMouseEvent event(type, at, button, held, modifiers);
    EXPECT_FALSE(behavior->eventFilter(plugin->getBackgroundEventHandler(), &event));
    if (type == QEvent::MouseMove) bandSeen = bandSeen || rectangle->isVisible();
  }
  void press(QPoint at, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {}) const {
    send(QEvent::MouseButtonPress, at, button, button, modifiers);
  }
  void drag(QPoint at, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {}) const {
    send(QEvent::MouseMove, at, Qt::NoButton, button, modifiers);
  }
  void release(QPoint at, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {}) const {
    send(QEvent::MouseButtonRelease, at, button, Qt::NoButton, modifiers);
  }
  void click(QPoint at, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {}) const {
    press(at, button, modifiers);
    release(at, button, modifiers);
  }
  // Runs the camera moves queued so far to their end.
  void finishMoves() const {
    qz::qzGenericRenderingContext frame;
    frame.mElapsedTimeMs = 100000;
    for (int i = 0; i < 8 && !navigation->getMoveQueue().empty(); ++i) navigation->updateController(&frame);
  }
  QPoint left() const { return {width / 4, height / 2}; }
  QPoint right() const { return {3 * width / 4, height / 2}; }
  QPoint bottom() const { return {width / 2, height - kBottomRows / 2}; }
  QPoint empty() const { return {width / 2, kEmptyRows / 2}; }

  qz::qzSoftwareRendererEngine* engine = nullptr;
  kv::client::Behavior* behavior = nullptr;
  kv::client::Selection* selection = nullptr;
  QGraphicsRectItem* rectangle = nullptr;
  kal::KalNavigationManager* navigation = nullptr;
  int width = 0, height = 0;
};

TEST(LumerisBehavior, PickingTable) {
  PickingViewer v;
  ASSERT_TRUE(v.ok);
  using Gesture = std::function<void(PickingViewer&)>;
  struct Row {
    const char* what;
    Gesture gesture;
    std::vector<std::uint32_t> selectedAfter; // before each row: 3 alone
    bool bandShown;
    int moveDuration; // of the camera move queued, -1 for none
  };
  const QPoint across(v.width / 2 - 20, v.height / 2 - 10), to(v.width / 2 + 20, v.height / 2 + 10);
  const Row rows[] = {
      {"a 5 by 40 band stays hidden and its release is a drag",
       [](PickingViewer& w) {
         w.press(w.left());
         w.drag(w.left() + QPoint(4, 39));
         w.release(w.left() + QPoint(4, 39));
       },
       {kBottom}, false, -1},
      {"a click that moved 2 pixels is a point pick",
       [](PickingViewer& w) {
         w.press(w.left());
         w.release(w.left() + QPoint(1, 1));
       },
       {kLeft}, false, -1},
      {"3 pixels are a drag",
       [](PickingViewer& w) {
         w.press(w.left());
         w.release(w.left() + QPoint(2, 1));
       },
       {kBottom}, false, -1},
      {"a band replaces with what it covers",
       [&](PickingViewer& w) {
         w.press(across);
         w.drag(to);
         w.release(to);
       },
       {kLeft, kRight}, true, -1},
      {"a band with Control adds",
       [&](PickingViewer& w) {
         w.press(across, Qt::LeftButton, Qt::ControlModifier);
         w.drag(to, Qt::LeftButton, Qt::ControlModifier);
         w.release(to, Qt::LeftButton, Qt::ControlModifier);
       },
       {kBottom, kLeft, kRight}, true, -1},
      {"with the band switched off a drag picks nothing",
       [&](PickingViewer& w) {
         w.behavior->setSelectionRectangleEnabled(false);
         w.press(across);
         w.drag(to);
         w.release(to);
         w.behavior->setSelectionRectangleEnabled(true);
       },
       {kBottom}, false, -1},
      {"a click with Control toggles an unselected instance in",
       [](PickingViewer& w) { w.click(w.left(), Qt::LeftButton, Qt::ControlModifier); }, {kBottom, kLeft}, false, -1},
      {"and a selected one out",
       [](PickingViewer& w) { w.click(w.bottom(), Qt::LeftButton, Qt::ControlModifier); }, {}, false, -1},
      {"a click on nothing clears", [](PickingViewer& w) { w.click(w.empty()); }, {}, false, -1},
      {"Alt with a click zooms and leaves the selection",
       [](PickingViewer& w) { w.click(w.left(), Qt::LeftButton, Qt::AltModifier); }, {kBottom}, false, 500},
      {"Alt with a band zooms too",
       [&](PickingViewer& w) {
         w.press(across, Qt::LeftButton, Qt::AltModifier);
         w.drag(to, Qt::LeftButton, Qt::AltModifier);
         w.release(to, Qt::LeftButton, Qt::AltModifier);
       },
       {kBottom}, true, 500},
      {"a middle click sets the navigation centre",
       [](PickingViewer& w) { w.click(w.left(), Qt::MiddleButton); }, {kBottom}, false, 350},
      {"Alt with the right button is the middle button",
       [](PickingViewer& w) { w.click(w.left(), Qt::RightButton, Qt::AltModifier); }, {kBottom}, false, 350},
      {"a middle drag does not",
       [](PickingViewer& w) {
         w.press(w.left(), Qt::MiddleButton);
         w.drag(w.right(), Qt::MiddleButton);
         w.release(w.right(), Qt::MiddleButton);
       },
       {kBottom}, false, -1},
      {"a double click fits and the release after it picks nothing",
       [](PickingViewer& w) {
         w.click(w.left());
         w.send(QEvent::MouseButtonDblClick, w.right(), Qt::LeftButton, Qt::LeftButton, {});
         w.release(w.right());
       },
       {kLeft}, false, 500},
      {"a release while another button is held is not handled",
       [](PickingViewer& w) {
         w.press(w.left());
         w.send(QEvent::MouseButtonRelease, w.left(), Qt::LeftButton, Qt::MiddleButton, {});
       },
       {kBottom}, false, -1},
      {"with picking off a click selects nothing",
       [](PickingViewer& w) {
         w.viewer.set3DSelectionPickingEnabled(false);
         w.click(w.left());
         w.viewer.set3DSelectionPickingEnabled(true);
       },
       {kBottom}, false, -1},
      {"in measure mode a click does not select",
       [](PickingViewer& w) {
         w.behavior->setPickingMode(kv::client::Behavior::MeasurePicking);
         w.select({kBottom});
         w.click(w.left());
         w.behavior->setPickingMode(kv::client::Behavior::SelectionPicking);
         w.select({kBottom});
       },
       {kBottom}, false, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    v.paint();
    v.select({kBottom});
    v.finishMoves();
    v.bandSeen = false;
    row.gesture(v);
    EXPECT_EQ(v.bandSeen, row.bandShown);
    EXPECT_EQ(v.selected(), row.selectedAfter);
    EXPECT_FALSE(v.rectangle->isVisible()) << "a release always hides the band";
    const auto& queue = v.navigation->getMoveQueue();
    EXPECT_EQ(queue.size(), row.moveDuration >= 0 ? 1u : 0u);
    if (row.moveDuration >= 0 && !queue.empty()) EXPECT_EQ(queue.back().duration, float(row.moveDuration));
  }
}

TEST(LumerisBehavior, OnlyANewPickingModeClearsTheSelection) {
  PickingViewer v;
  ASSERT_TRUE(v.ok);
  struct Row {
    int mode;
    bool accepted;
    std::vector<std::uint32_t> selectedAfter;
    int modeAfter;
  };
  // Before each row: 3 selected; the rows run in order from mode 0.
  const Row rows[] = {
      {kv::client::Behavior::SelectionPicking, true, {kBottom}, 0},
      {kv::client::Behavior::MeasurePicking, true, {}, 2},
      {kv::client::Behavior::MeasurePicking, true, {kBottom}, 2},
      {kv::client::Behavior::BoxFilterPicking, true, {}, 1},
      {3, false, {kBottom}, 1},
      {-1, false, {kBottom}, 1},
      {kv::client::Behavior::SelectionPicking, true, {}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    v.select({kBottom});
    EXPECT_EQ(v.behavior->setPickingMode(row.mode), row.accepted);
    EXPECT_EQ(v.selected(), row.selectedAfter);
    EXPECT_EQ(v.behavior->getPickingMode(), row.modeAfter);
  }
}

} // namespace
