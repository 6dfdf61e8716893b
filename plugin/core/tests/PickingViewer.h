#pragma once

// A started viewer on the software engine whose id plane the test paints:
// instance 7 on the left half, 9 on the right, 3 along the bottom, nothing
// along the top, so that every pick is known in advance; mouse events go
// straight to the picking behaviour's filter.
#include "ViewerWithHub.h"

#include <LumerisPlugin/Behavior.h>
#include <LumerisPlugin/DeclarativeManager.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/Selection.h>

#include <KalKernel/KalNavigationManager.h>
#include <KalKernel/qzDMRenderer.h>
#include <qzSoftwareRenderer/qzSoftwareRendererEngine.h>
#include <qzSoftwareRenderer/qzSoftwareRenderingContext.h>
#include <qzSoftwareRenderer/srDrawBuffer.h>

#include <QCoreApplication>
#include <QGraphicsRectItem>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace lumerisplugintest {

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
    // Room for the three painted bands once the start's queued activation of
    // the consultation task has shown the filter strip above the view: the
    // view has its size after it.
    plugin->editKevraneWidget()->resize(600, 400);
    QCoreApplication::processEvents();
    engine->updateEngine();
    engine->restorePreviousFrame();
    engine->getViewport(width, height);
    ok = engine->editSoftwareContext()->drawBuffer && width > 100 &&
         height > 2 * (kEmptyRows + kBottomRows);
    if (ok) navigation->setNavigationMode(kal::KalNavigationManager::ArcBall, false);
  }
  // Frames that ran since (a menu's event loop) may have drawn over it.
  void paint() const {
    sr::srDrawBuffer* buffer = engine->editSoftwareContext()->drawBuffer;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const std::uint32_t id = y < kEmptyRows              ? 0
                                 : y >= height - kBottomRows ? kBottom
                                 : x < width / 2             ? kLeft
                                                             : kRight;
        const std::uint32_t word =
            buffer->getPixelIndex(std::uint32_t(x), std::uint32_t(height - 1 - y));
        buffer->editIdentifierChannel()[word] = id;
        buffer->editDepthChannel()[word] = id ? 0.2f : 0.0f;
      }
  }
  void select(const std::vector<std::uint32_t>& ids) const {
    kv::tGIIDVector list;
    for (std::uint32_t id : ids) list.insert(kv::BuildSource, id);
    selection->setSelection(list, kv::client::Selection::Replace, nullptr);
  }
  std::vector<std::uint32_t> selected() const {
    return selection->getSelection().getList(kv::BuildSource);
  }
  // Whether a move of the gesture left the band shown.
  mutable bool bandSeen = false;
  void send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
            Qt::KeyboardModifiers modifiers) const {
    QMouseEvent event(type, at, button, held, modifiers);
    EXPECT_FALSE(behavior->eventFilter(plugin->getBackgroundEventHandler(), &event));
    if (type == QEvent::MouseMove) bandSeen = bandSeen || rectangle->isVisible();
  }
  void press(QPoint at, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers modifiers = {}) const {
    send(QEvent::MouseButtonPress, at, button, button, modifiers);
  }
  void drag(QPoint at, Qt::MouseButton button = Qt::LeftButton,
            Qt::KeyboardModifiers modifiers = {}) const {
    send(QEvent::MouseMove, at, Qt::NoButton, button, modifiers);
  }
  void release(QPoint at, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = {}) const {
    send(QEvent::MouseButtonRelease, at, button, Qt::NoButton, modifiers);
  }
  void click(QPoint at, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers modifiers = {}) const {
    press(at, button, modifiers);
    release(at, button, modifiers);
  }
  // Runs the camera moves queued so far to their end.
  void finishMoves() const {
    qz::qzGenericRenderingContext frame;
    frame.mElapsedTimeMs = 100000;
    for (int i = 0; i < 8 && !navigation->getMoveQueue().empty(); ++i)
      navigation->updateController(&frame);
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

} // namespace lumerisplugintest
