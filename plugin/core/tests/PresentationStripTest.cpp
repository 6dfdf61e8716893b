// The presentation panel of a started viewer: the main window's widget
// builder lends it the slide cards the plug-in registered, one per slide in
// the presentation's order; they follow the moves of the slides, go back
// to the builder when their slide goes, and copy their slides to the
// clipboard in the slide format.

#include "ViewerWithHub.h"

#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/KevraneWidget.h>

#include <LumerisTasks/KevraneTaskLibrary.h>
#include <LumerisTasks/PresentationContainer.h>
#include <LumerisTasks/PresentationModel.h>
#include <LumerisTasks/PresentationTask.h>
#include <LumerisTasks/SlideModel.h>
#include <LumerisTasks/SlideWidget.h>

#include <JsonQtKit/Json2Qt.h>
#include <KalKernel/kalActionManager.h>
#include <LumerisWidgets/DragPayload.h>
#include <LumerisWidgets/WidgetBuilder.h>
#include <TaskCore/Container.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QLayout>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <vector>

namespace {

using kv::client::PresentationContainer;
using kv::client::SlideWidget;

struct PresentationViewer : lumerisplugintest::StartedViewer {
  PresentationViewer() {
    if (!ok) return;
    auto* container = new kv::asset::Container();
    container->setApplicationType(QString::fromLatin1(kv::client::PresentationTask::cTaskType));
    ok = plugin->editSession()->editAssetSession()->addContainer(container, -1);
    if (!ok) return;
    // The session's queued announcement makes it a task.
    QCoreApplication::processEvents();
    plugin->editContext()->setActiveTask(container->getContainerId());
    task = dynamic_cast<kv::client::PresentationTask*>(
        plugin->getKevraneTasksLibrary()->getTaskInterface(container->getContainerId()));
    panel = task ? task->getPanel() : nullptr;
    ok = panel && panel->getPresentationModel();
  }
  std::vector<QByteArray> slides() const {
    const auto& list = panel->getPresentationModel()->getContentList();
    return std::vector<QByteArray>(list.begin(), list.end());
  }
  // The slides of the cards as the strip lays them out.
  std::vector<QByteArray> strip() const {
    std::vector<QByteArray> ids;
    QLayout* layout = panel->findChild<QWidget*>(QStringLiteral("slidesFrame"))->layout();
    for (int i = 0; i < layout->count(); ++i)
      if (auto* card = qobject_cast<SlideWidget*>(layout->itemAt(i)->widget())) ids.push_back(card->getSlideModelId());
    return ids;
  }
  SlideWidget* cardOf(const QByteArray& slide) const {
    for (SlideWidget* card : panel->getSlideCards())
      if (card->getSlideModelId() == slide) return card;
    return nullptr;
  }
  // A slide dragged onto the lower (1) or upper (0) half of a card.
  void dropOn(SlideWidget& card, const QByteArray& dragged, int lowerHalf) const {
    QMimeData data;
    data.setData(PresentationContainer::cSlideMimeType, kv::client::DragPayload::Write({dragged}));
    QDropEvent event(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    event.setDropAction(Qt::MoveAction);
    card.onDrop(&event, lowerHalf);
  }
  // Chooses the entry of that text in the card's context menu.
  void chooseInMenu(SlideWidget& card, const QString& entry) const {
    QTimer::singleShot(0, [entry] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      for (QAction* action : menu->actions())
        if (action->text() == entry && action->isEnabled()) {
          action->trigger();
          break;
        }
      menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), card.mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(&card, &event);
  }

  kv::client::PresentationTask* task = nullptr;
  PresentationContainer* panel = nullptr;
};

TEST(LumerisPresentationStrip, ThreeSlidesShowThreeCardsThatMoveByDragAndCopyAsSlides) {
  PresentationViewer v;
  ASSERT_TRUE(v.ok);
  auto* newSlide = v.panel->findChild<QPushButton*>(QStringLiteral("newSlideButton"));
  auto* back = v.panel->findChild<QPushButton*>(QStringLiteral("backButton"));
  ASSERT_TRUE(newSlide && back);
  // A new presentation starts with a slide of its own.
  while (v.slides().size() < 3) {
    newSlide->click();
    back->click();
  }
  const std::vector<QByteArray> made = v.slides();
  ASSERT_EQ(made.size(), 3u);
  ASSERT_EQ(v.panel->getSlideCards().size(), 3u);
  EXPECT_EQ(v.strip(), made);
  for (SlideWidget* card : v.panel->getSlideCards()) EXPECT_FALSE(card->isHidden());

  // Slide 0 dropped on the lower half of slide 2: it ends last, and so does
  // its card.
  v.dropOn(*v.cardOf(made[2]), made[0], 1);
  const std::vector<QByteArray> moved{made[1], made[2], made[0]};
  EXPECT_EQ(v.slides(), moved);
  EXPECT_EQ(v.strip(), moved);
  // A slide of another presentation changes nothing, and pushes nothing.
  QUndoStack& undo = v.plugin->getApplication().getActionManager()->editUndoStack();
  const int steps = undo.count();
  v.dropOn(*v.cardOf(made[1]), "not-here", 0);
  EXPECT_EQ(v.slides(), moved);
  EXPECT_EQ(undo.count(), steps);

  // The cards' copy writes the slide format, one payload per selected slide.
  for (const QByteArray& slide : made)
    v.panel->onContentWidgetClicked(slide, slide == made[0] ? Qt::NoModifier : Qt::ControlModifier, true);
  QApplication::clipboard()->clear();
  v.chooseInMenu(*v.cardOf(made[0]), QStringLiteral("Copy"));
  const QMimeData* copied = QApplication::clipboard()->mimeData();
  ASSERT_NE(copied, nullptr);
  const QString format = QString::fromLatin1(PresentationContainer::cSlideMimeType);
  ASSERT_TRUE(copied->hasFormat(format)) << copied->formats().join(',').toStdString();
  const QByteArray text = copied->data(format);
  QVariantList payloads;
  ASSERT_TRUE(qz::json::Json2Qt::Convert(text.constData(), std::uint64_t(text.size()), payloads));
  EXPECT_EQ(payloads.size(), 3);

  // Undone, the move puts the cards back; a removed slide's card goes back
  // to the builder, which lends it again for the next slide.
  undo.undo();
  EXPECT_EQ(v.strip(), made);
  SlideWidget* removed = v.cardOf(made[1]);
  QPushButton* remove = removed->findChild<QPushButton*>(QStringLiteral("removeButton"));
  ASSERT_NE(remove, nullptr);
  remove->click();
  EXPECT_EQ(v.strip(), (std::vector<QByteArray>{made[0], made[2]}));
  EXPECT_EQ(v.panel->getSlideCards().size(), 2u);
  EXPECT_TRUE(removed->getSlideModelId().isEmpty());
  newSlide->click();
  back->click();
  EXPECT_EQ(v.panel->getSlideCards().size(), 3u);
  EXPECT_EQ(v.cardOf(v.slides().back()), removed) << "the pooled card is lent again";
}

} // namespace
