/*
 * Shows the messages of one user as a scrolling list, or a placeholder while there are none.
 * appendMessage is the entry point: it uses the message's id and text to add, update, remove or
 * ignore a row, and mMessageItems maps each id to its row. Removing or updating a row also takes
 * the message off the account's read list through the database. Each change to the map must be
 * followed by showEmptyState, which picks the visible half from it.
 */
#include <AppWidgetKit/AccountDatabase.h>
#include <AppWidgetKit/AccountItem.h>
#include <AppWidgetKit/MessageItem.h>
#include <AppWidgetKit/MessageWidget.h>

#include "MessageText.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QVariant>

namespace kv::client {

namespace impl {

struct MessageWidgetForm {
  QVBoxLayout* verticalLayout;
  QScrollArea* scrollArea;
  QWidget* content;
  QVBoxLayout* contentLayout;
  QFrame* emptyStateFrame;
  QVBoxLayout* verticalLayout_2;
  QLabel* label;
  QLabel* label_2;

  void setupUi(QWidget* form) {
    if (form->objectName().isEmpty()) form->setObjectName(QStringLiteral("MessageWidget"));
    form->resize(350, 350);
    form->setMinimumSize(350, 350);
    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    scrollArea = new QScrollArea(form);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setWidgetResizable(true);
    // Created without a parent because setWidget below hands it to the scroll area, which then
    // deletes it.
    content = new QWidget();
    content->setObjectName(QStringLiteral("content"));
    contentLayout = new QVBoxLayout(content);
    contentLayout->setObjectName(QStringLiteral("contentLayout"));
    contentLayout->setSpacing(0);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    // This stretch stays last and takes up the spare height, so a few rows gather at the top
    // instead of spreading out.
    contentLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    scrollArea->setWidget(content);
    verticalLayout->addWidget(scrollArea);

    emptyStateFrame = new QFrame(form);
    emptyStateFrame->setObjectName(QStringLiteral("emptyStateFrame"));
    verticalLayout_2 = new QVBoxLayout(emptyStateFrame);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(26);
    // Together with the equal spacer after the text, this centres the picture and text vertically.
    verticalLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    label = new QLabel(emptyStateFrame);
    label->setObjectName(QStringLiteral("label"));
    label->setPixmap(QPixmap(QStringLiteral(":/icons/icons/ufo.png")));
    label->setAlignment(Qt::AlignCenter);
    verticalLayout_2->addWidget(label);
    label_2 = new QLabel(emptyStateFrame);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setStyleSheet(QStringLiteral("font-size:18pt;"));
    label_2->setProperty("class", QStringLiteral("specialText"));
    label_2->setAlignment(Qt::AlignCenter);
    label_2->setText(QCoreApplication::translate("MessageWidget", "...still no messages"));
    verticalLayout_2->addWidget(label_2);
    verticalLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    verticalLayout->addWidget(emptyStateFrame);

    form->setWindowTitle(QCoreApplication::translate("MessageWidget", "Message widget"));
  }
};

} // namespace impl

MessageWidget::MessageWidget(AccountDatabase* database, QWidget* parent, Qt::WindowFlags flags)
    : qz::qzResizableWidget(parent, flags | Qt::FramelessWindowHint), mUi(new impl::MessageWidgetForm),
      mAccountDatabase(database) {
  mUi->setupUi(getCentralWidget());
  // Matches slots to child widgets by object name, so it has to follow setupUi, which creates and
  // names them.
  QMetaObject::connectSlotsByName(this);
  setWindowTitle(getCentralWidget()->windowTitle());
  setResizableWidget(this);
  setResizableAreas(Qt::LeftDockWidgetArea | Qt::BottomDockWidgetArea);
  setStyleSheet(QStringLiteral("#%1{background-color:#393939;}").arg(objectName()));
  clear();
}

// The rows go first, while the form still exists: clear ends in showEmptyState, which uses mUi.
MessageWidget::~MessageWidget() {
  clear();
  delete mUi;
}

void MessageWidget::setUserId(const QString& userId) {
  // Rows already shown are kept and remain tied to the user they were created with; the new id
  // counts for later rows and for markUnread.
  if (userId != mUserId) mUserId = userId;
}

void MessageWidget::markUnread(const std::string& messageId) {
  // Without the account (no user yet, or one removed since) there is no
  // read list to correct.
  if (!mAccountDatabase) return;
  if (AccountItem* account = mAccountDatabase->editAccount(mUserId)) account->setMessageUnread(messageId);
}

// A message without an id is refused before anything changes. With text, a known id is updated and
// a new one added; without text, a known id is removed and a new one ignored.
MessageWidget::MessageOperation MessageWidget::appendMessage(const qz::qzVariant::qzVariantMapImpl& message) {
  const std::string id = impl::messageText(message, "id");
  if (id.empty()) return MessageInvalid;
  const auto text = message.find("msg");
  // Only a non-empty string counts as text: a "msg" holding the number 5 is treated like a missing
  // one.
  const bool hasText =
      text != message.end() && text->second.getType() == qz::qzVariant::STRING && !text->second.getString().empty();

  MessageOperation result;
  const auto existing = mMessageItems.find(id);
  if (existing != mMessageItems.end()) {
    if (!hasText) {
      // Deleting the widget also takes it out of its layout; the map entry must go too, or clear
      // would delete the same row again.
      delete existing->second;
      markUnread(id);
      mMessageItems.erase(existing);
      result = MessageRemoved;
    } else {
      // New content has to be read anew, so the earlier read mark is dropped.
      markUnread(id);
      existing->second->setMessageData(message);
      result = MessageUpdated;
    }
  } else if (!hasText) {
    result = MessageIgnored;
  } else {
    auto* item = new MessageItem(mAccountDatabase, mUserId, this);
    item->setMessageData(message);
    // Index 0 puts the newest row on top and keeps the stretch at the end; inserting also makes
    // the scrolled content the row's parent.
    mUi->contentLayout->insertWidget(0, item);
    mMessageItems[id] = item;
    result = MessageAdded;
  }
  showEmptyState();
  return result;
}

// Removes the rows only; the account's read list is left as it is, unlike when a message is
// removed by appendMessage.
void MessageWidget::clear() {
  for (auto& [id, item] : mMessageItems) delete item;
  mMessageItems.clear();
  showEmptyState();
}

void MessageWidget::showEmptyState() {
  mUi->emptyStateFrame->setVisible(mMessageItems.empty());
  mUi->scrollArea->setVisible(!mMessageItems.empty());
}

} // namespace kv::client
