// The server message list over a real accounts file: what each message does
// to the list and to the account's read state.

#include "TestSupport.h"

#include <AppWidgetKit/AccountDatabase.h>
#include <AppWidgetKit/AccountItem.h>
#include <AppWidgetKit/MessageItem.h>
#include <AppWidgetKit/MessageWidget.h>

#include <qzSystem/qzVariant.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

using kv::client::AccountDatabase;
using kv::client::AccountItem;
using kv::client::MessageItem;
using kv::client::MessageWidget;
using Map = qz::qzVariant::qzVariantMapImpl;

namespace {

// A key left out of values stays absent from the map, which the tests use to tell a missing text
// from an empty one.
Map message(std::initializer_list<std::pair<const char*, qz::qzVariant>> values) {
  Map map;
  for (const auto& [key, value] : values) map[key] = value;
  return map;
}

const QString kLocalId = QString::fromLatin1(AccountItem::kLocalId);

class Messages : public ::testing::Test {
protected:
  // The order matters: the folder is emptied before the database reads it, and the widget gets a
  // plain pointer to a database that must already exist. The account is fetched last, from the
  // state the database has loaded.
  void SetUp() override {
    QDir(AccountDatabase::GetAccountFolderPath()).removeRecursively();
    database = std::make_unique<AccountDatabase>();
    widget = std::make_unique<MessageWidget>(database.get());
    widget->setUserId(kLocalId);
    account = database->editAccount(kLocalId);
    ASSERT_TRUE(account);
  }

  // Uses isHidden, not isVisible: the widget is never shown in these tests, and isVisible would be
  // false for every child whatever its own state.
  bool emptyStateShown() const {
    return !widget->findChild<QFrame*>("emptyStateFrame")->isHidden() &&
           widget->findChild<QScrollArea*>("scrollArea")->isHidden();
  }

  /// The items' ids from top to bottom.
  std::vector<std::string> shownIds() const {
    std::vector<std::string> ids;
    auto* layout = widget->findChild<QVBoxLayout*>("contentLayout");
    // A layout item without a widget gives a null pointer, which qobject_cast passes on as null,
    // so spacers are skipped.
    for (int i = 0; i < layout->count(); ++i)
      if (auto* item = qobject_cast<MessageItem*>(layout->itemAt(i)->widget())) ids.push_back(item->getMessageId());
    return ids;
  }

  // Searches the whole widget tree by id, independent of the order on screen; the result is null
  // when there is no such item, so callers check it where that matters.
  MessageItem* item(const std::string& id) const {
    for (MessageItem* candidate : widget->findChildren<MessageItem*>())
      if (candidate->getMessageId() == id) return candidate;
    return nullptr;
  }

  static bool redStripe(const MessageItem* item) {
    return !item->findChild<QFrame*>("frameCritical")->isHidden() && item->findChild<QFrame*>("frameRead")->isHidden();
  }

  // Members are destroyed in reverse order, so the widget goes before the database it was given.
  // account is owned by the database and must not be used after that is reset.
  std::unique_ptr<AccountDatabase> database;
  std::unique_ptr<MessageWidget> widget;
  AccountItem* account = nullptr;
};

} // namespace

TEST_F(Messages, AddUpdateAndWithdraw) {
  EXPECT_TRUE(emptyStateShown());
  EXPECT_EQ(widget->windowTitle(), "Message widget");
  EXPECT_EQ(widget->appendMessage(message({{"id", "a"}, {"msg", "first"}})), MessageWidget::MessageAdded);
  EXPECT_FALSE(emptyStateShown());
  EXPECT_EQ(widget->appendMessage(message({{"id", "b"}, {"msg", "second"}})), MessageWidget::MessageAdded);
  EXPECT_EQ(widget->appendMessage(message({{"id", "c"}, {"msg", "third"}})), MessageWidget::MessageAdded);
  // New messages go to the top, so the last one added is listed first.
  EXPECT_EQ(shownIds(), (std::vector<std::string>{"c", "b", "a"}));

  // An update keeps its place and makes a read message unread again.
  account->appendReadMessage("b", "2999-01-01T00:00:00Z", "1");
  EXPECT_EQ(widget->appendMessage(message({{"id", "b"}, {"msg", "changed"}})), MessageWidget::MessageUpdated);
  EXPECT_EQ(shownIds(), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(item("b")->findChild<QLabel*>("messageLabel")->text(), "changed");
  EXPECT_FALSE(account->isReadMessage("b"));

  // Withdrawals: an empty text, a number in place of a text, no text.
  account->appendReadMessage("a", "2999-01-01T00:00:00Z", "1");
  EXPECT_EQ(widget->appendMessage(message({{"id", "a"}, {"msg", ""}})), MessageWidget::MessageRemoved);
  EXPECT_FALSE(account->isReadMessage("a"));
  EXPECT_EQ(widget->appendMessage(message({{"id", "b"}, {"msg", 42}})), MessageWidget::MessageRemoved);
  // "a" was withdrawn above, so a message without text finds nothing to remove and is ignored; for
  // "c", which is still listed, the same shape is a removal.
  EXPECT_EQ(widget->appendMessage(message({{"id", "a"}})), MessageWidget::MessageIgnored);
  EXPECT_EQ(widget->appendMessage(message({{"id", "c"}, {"critical", true}})), MessageWidget::MessageRemoved);
  EXPECT_EQ(widget->getMessageCount(), 0u);
  EXPECT_TRUE(emptyStateShown());

  // The read state went to the file too.
  QVariantList list;
  ASSERT_TRUE(testsupport::readAccountList(list));
  EXPECT_TRUE(list[0].toMap()["readMessages"].toMap().isEmpty());
}

TEST_F(Messages, IdsAndRefusals) {
  EXPECT_EQ(widget->appendMessage(message({{"msg", "no id"}})), MessageWidget::MessageInvalid);
  EXPECT_EQ(widget->appendMessage(message({{"id", ""}, {"msg", "empty id"}})), MessageWidget::MessageInvalid);
  EXPECT_TRUE(emptyStateShown());
  EXPECT_EQ(widget->appendMessage(message({{"id", 17}, {"msg", "numeric"}})), MessageWidget::MessageAdded);
  // The number 17 was stored as the text "17", so this message meets the existing item and updates
  // it.
  EXPECT_EQ(widget->appendMessage(message({{"id", "17"}, {"msg", "same"}})), MessageWidget::MessageUpdated);
  EXPECT_EQ(shownIds(), std::vector<std::string>{"17"});

  // Without an account of that id the list still works.
  widget->setUserId("nobody@nowhere_1");
  // There is no account whose read state could be cleared, yet the item itself still has to go.
  EXPECT_EQ(widget->appendMessage(message({{"id", "17"}, {"msg", ""}})), MessageWidget::MessageRemoved);
  widget->appendMessage(message({{"id", "x"}, {"msg", "x"}}));
  widget->clear();
  EXPECT_TRUE(emptyStateShown());
  EXPECT_EQ(widget->getMessageCount(), 0u);
}

TEST_F(Messages, CriticalLookAndPlainText) {
  ASSERT_EQ(widget->appendMessage(message({{"id", "m"}, {"msg", "<b>x</b>"}, {"critical", true}})),
            MessageWidget::MessageAdded);
  MessageItem* shown = item("m");
  ASSERT_TRUE(shown);
  EXPECT_TRUE(redStripe(shown));
  EXPECT_FALSE(shown->findChild<QLabel*>("criticalIcon")->isHidden());
  auto* label = shown->findChild<QLabel*>("messageLabel");
  // The tags stay visible as characters; the plain format checked next keeps the label from
  // rendering "x" in bold.
  EXPECT_EQ(label->text(), "<b>x</b>");
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_TRUE(shown->findChild<QLabel*>("untilLabel")->text().startsWith("Today, "));

  // A critical flag given as text is converted.
  ASSERT_EQ(widget->appendMessage(message({{"id", "m"}, {"msg", "calm"}, {"critical", "false"}})),
            MessageWidget::MessageUpdated);
  // The text "false" is not empty but must still count as false. shown remains valid because an
  // update changes the existing item and does not build a new one.
  EXPECT_FALSE(redStripe(shown));
  EXPECT_TRUE(shown->findChild<QLabel*>("criticalIcon")->isHidden());

  // Marking the message read in the account re-applies the stripe of its
  // kind; another id changes nothing.
  shown->findChild<QFrame*>("frameRead")->hide();
  account->appendReadMessage("other", "2999-01-01T00:00:00Z", "1");
  EXPECT_TRUE(shown->findChild<QFrame*>("frameRead")->isHidden());
  account->appendReadMessage("m", "2999-01-01T00:00:00Z", "1");
  EXPECT_FALSE(shown->findChild<QFrame*>("frameRead")->isHidden());
}

TEST_F(Messages, TheListOutlivesItsDatabase) {
  widget->appendMessage(message({{"id", "a"}, {"msg", "first"}}));
  // Destroys the account along with the database, so the widget must neither use the pointer it
  // was given nor need an account for the update and the removal that follow.
  database.reset();
  EXPECT_EQ(widget->appendMessage(message({{"id", "a"}, {"msg", "again"}})), MessageWidget::MessageUpdated);
  EXPECT_EQ(widget->appendMessage(message({{"id", "a"}})), MessageWidget::MessageRemoved);
}
