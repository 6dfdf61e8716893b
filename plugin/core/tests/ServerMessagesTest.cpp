/*
 * Feeds JSON client messages to the main window of a started viewer and checks where they end up.
 * ConnectedViewer provides an account and puts the window in connected mode, message() builds the
 * JSON and onClientMessage() takes it in. Critical texts queue in the window until it is shown,
 * then come up in boxes that the Boxes timer answers; other texts are filed in the message list
 * and announced by a toast. The id ties messages together, so the tests resend an id with a higher
 * stamp.
 */
#include "ViewerWithHub.h"

#include <LumerisPlugin/GuiServices.h>
#include <LumerisPlugin/KevraneWidget.h>

#include <AppWidgetKit/AccountDatabase.h>
#include <AppWidgetKit/AccountItem.h>
#include <AppWidgetKit/MessageWidget.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using kv::client::KevraneWidget;

// Answers every critical-message box with OK, keeping their texts; `during`
// runs while the first box is open.
struct Boxes {
  QStringList texts;
  std::function<void()> during;
  bool stopped = false;
  void arm() {
    // Each tick arms the next one, so the timer keeps looking while a modal box is open.
    QTimer::singleShot(20, [this] {
      if (stopped) return;
      auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (box) {
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("messageLabel")))
          texts << label->text();
        // Runs once the first text is stored but before OK is clicked, so what `during` sends
        // arrives with that box still open.
        if (texts.size() == 1 && during) during();
        for (QPushButton* button : box->findChildren<QPushButton*>())
          if (button->isVisibleTo(box) && button->text() == QLatin1String("OK")) button->click();
      }
      arm();
    });
  }
};

// The label is expected to hold escaped rich text: the angle brackets of a bold tag become
// entities, so the user sees the tag itself.
QString shown(const char* text) {
  return Qt::convertFromPlainText(QString::fromUtf8(text), Qt::WhiteSpaceNormal);
}

// The text goes in without JSON escaping, so a quote or backslash in it would break the object.
QString message(const char* id, const char* text, bool critical, int stamp = 1) {
  return QStringLiteral(
             R"({"id":"%1","ts":%2,"critical":%3,"msg":"%4","validuntilts":"2099-01-01T00:00:00Z"})")
      .arg(QString::fromUtf8(id))
      .arg(stamp)
      .arg(critical ? QStringLiteral("true") : QStringLiteral("false"))
      .arg(QString::fromUtf8(text));
}

struct ConnectedViewer : lumerisplugintest::StartedViewer {
  ConnectedViewer() {
    if (!ok) return;
    window = plugin->editKevraneWidget();
    kv::client::AccountDatabase* accounts = plugin->editAccountDatabase();
    ok = window && accounts && window->getMessageWidget();
    if (!ok) return;
    // The added account has to answer to the current account id; otherwise the lookup below gives
    // null and ok turns false.
    if (!accounts->exist(plugin->getCurrentAccountId()))
      ok = accounts->addAccount(kv::client::AccountItem(true));
    account = accounts->editAccount(plugin->getCurrentAccountId());
    ok = ok && account;
    window->showConnectionMode(true, true);
  }
  // An unknown property would also read as an empty list, so the non-empty comparison in the first
  // test is what gives the isEmpty() checks their worth.
  QStringList waiting() const { return window->property("msgToPop").toStringList(); }
  KevraneWidget* window = nullptr;
  kv::client::AccountItem* account = nullptr;
};

TEST(LumerisPluginServerMessages, CriticalMessagesComeOnceInArrivalOrder) {
  ConnectedViewer v;
  ASSERT_TRUE(v.ok);
  v.window->onClientMessage(message("c1", "First <b>alert</b>", true));
  v.window->onClientMessage(message("c1", "First <b>alert</b>", true, 2));
  v.window->onClientMessage(message("c1", "First alert, changed", true, 3));
  // The id counts as read as soon as its text is queued, before any box is shown; neither a higher
  // stamp nor a changed text queues it again.
  EXPECT_TRUE(v.account->isReadMessage("c1"));
  v.window->onClientMessage(message("c2", "Second", true));
  EXPECT_EQ(v.waiting(),
            (QStringList{QStringLiteral("First <b>alert</b>"), QStringLiteral("Second")}))
      << "the window is hidden: they wait for its first show";

  Boxes boxes;
  boxes.during = [&] { v.window->onClientMessage(message("c3", "Filed during a box", true)); };
  boxes.arm();
  v.window->show();
  // The rounds are capped, so if too few boxes come the loop still ends and the comparison below
  // fails.
  for (int i = 0; i < 100 && boxes.texts.size() < 3; ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  boxes.stopped = true;
  EXPECT_EQ(boxes.texts, (QStringList{shown("First <b>alert</b>"), shown("Second"),
                                      shown("Filed during a box")}));
  EXPECT_TRUE(v.waiting().isEmpty());
  v.window->hide();
}

TEST(LumerisPluginServerMessages, OtherMessagesAreAnnouncedAndFiled) {
  ConnectedViewer v;
  ASSERT_TRUE(v.ok);
  const kv::client::GuiServices* services = v.plugin->getGuiServices();
  const kv::client::MessageWidget* list = v.window->getMessageWidget();
  const std::size_t before = list->getMessageCount();

  v.window->onClientMessage(message("n1", "Maintenance tonight", false));
  EXPECT_EQ(services->getShownMessage().mText, QStringLiteral("You have received a new message"));
  EXPECT_EQ(services->getShownMessage().mDuration, 2250);
  EXPECT_EQ(list->getMessageCount(), before + 1);
  v.window->onClientMessage(message("n1", "Maintenance moved", false, 2));
  EXPECT_EQ(services->getShownMessage().mText,
            QStringLiteral("A message was updated in your message list"));

  // An empty text withdraws it without a word; unreadable text files nothing.
  v.window->onClientMessage(QStringLiteral(R"({"id":"n1","ts":3,"msg":""})"));
  // Back at the starting count, which also shows that the update had not left a second entry for
  // n1.
  EXPECT_EQ(list->getMessageCount(), before);
  EXPECT_EQ(services->getShownMessage().mText,
            QStringLiteral("A message was updated in your message list"));
  const QString cut = message("n2", "Cut short", false);
  // Sends each proper prefix, from the empty string up to all but the closing brace; the whole
  // message is never sent.
  for (int length = 0; length < cut.size(); ++length) v.window->onClientMessage(cut.left(length));
  v.window->onClientMessage(QString());
  EXPECT_EQ(list->getMessageCount(), before);
  EXPECT_TRUE(v.waiting().isEmpty());

  // The mail button opens the list and closes it again.
  auto* mail = v.window->findChild<QPushButton*>(QStringLiteral("mailButton"));
  ASSERT_NE(mail, nullptr);
  mail->click();
  EXPECT_TRUE(list->isVisible());
  mail->click();
  EXPECT_FALSE(list->isVisible());

  // Offline nothing is filed.
  v.window->showConnectionMode(false, true);
  // Built like n1, which was filed while connected, so only the connection mode makes the
  // difference.
  v.window->onClientMessage(message("n3", "Not while offline", false));
  EXPECT_EQ(list->getMessageCount(), before);
}

} // namespace
