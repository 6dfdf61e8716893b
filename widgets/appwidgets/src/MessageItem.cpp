/*
 * Shows one server message as a row with a coloured stripe, a header line and the text. The form
 * struct builds the child widgets, and setMessageData fills them, both for a new message and for a
 * later update of the same row. It also connects the row to the user's account in the database,
 * whose messageRead signal leads back to updateBackgroundStyle. Without a database or a matching
 * account the row still shows its text but gets no such signal.
 */
#include <AppWidgetKit/AccountDatabase.h>
#include <AppWidgetKit/AccountItem.h>
#include <AppWidgetKit/MessageItem.h>

#include "MessageText.h"

#include <qzGlView/qzQtUtils.h>

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <QVariant>

namespace kv::client {

namespace impl {

// Holds plain pointers to widgets that belong to their Qt parents, so deleting the form frees none
// of them. The members have no value until setupUi has run.
struct MessageItemForm {
  QHBoxLayout* horizontalLayout;
  QFrame* frameCritical;
  QFrame* frameRead;
  QWidget* widget;
  QVBoxLayout* verticalLayout;
  QWidget* header;
  QHBoxLayout* horizontalLayout_3;
  QLabel* criticalIcon;
  QLabel* untilLabel;
  QLabel* messageLabel;

  // Both stripes sit in a layout without spacing, so hiding one gives its 6 pixels back to the
  // row.
  static QFrame* stripe(QWidget* parent, const char* name, const char* colour) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFixedWidth(6);
    frame->setFrameShape(QFrame::NoFrame);
    frame->setStyleSheet(QStringLiteral("background-color:%1").arg(QLatin1String(colour)));
    return frame;
  }

  void setupUi(QWidget* form) {
    if (form->objectName().isEmpty()) form->setObjectName(QStringLiteral("MessageItem"));
    form->setProperty("class", QStringLiteral("defaultBack"));
    horizontalLayout = new QHBoxLayout(form);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    frameCritical = stripe(form, "frameCritical", "#db4437");
    horizontalLayout->addWidget(frameCritical);
    frameRead = stripe(form, "frameRead", "#4B6896");
    horizontalLayout->addWidget(frameRead);

    widget = new QWidget(form);
    widget->setObjectName(QStringLiteral("widget"));
    verticalLayout = new QVBoxLayout(widget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    header = new QWidget(widget);
    header->setObjectName(QStringLiteral("header"));
    header->setFixedHeight(24);
    horizontalLayout_3 = new QHBoxLayout(header);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
    criticalIcon = new QLabel(header);
    criticalIcon->setObjectName(QStringLiteral("criticalIcon"));
    criticalIcon->setFixedSize(20, 20);
    criticalIcon->setPixmap(QPixmap(QStringLiteral(":/icons/icons/warning.png")));
    criticalIcon->setScaledContents(true);
    horizontalLayout_3->addWidget(criticalIcon);
    untilLabel = new QLabel(header);
    untilLabel->setObjectName(QStringLiteral("untilLabel"));
    untilLabel->setMaximumHeight(24);
    untilLabel->setStyleSheet(QStringLiteral("font-size:8pt;"));
    untilLabel->setProperty("class", QStringLiteral("textSecondary"));
    untilLabel->setText(QStringLiteral("Until"));
    horizontalLayout_3->addWidget(untilLabel);
    verticalLayout->addWidget(header);
    messageLabel = new QLabel(widget);
    messageLabel->setObjectName(QStringLiteral("messageLabel"));
    // The selector works through the object name set above; renaming the label without changing
    // this text would lose the font size.
    messageLabel->setStyleSheet(QStringLiteral("#messageLabel{font-size:11pt;}"));
    messageLabel->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    messageLabel->setWordWrap(true);
    messageLabel->setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred));
    // Servers write these texts: markup in them is shown, never obeyed.
    messageLabel->setTextFormat(Qt::PlainText);
    messageLabel->setText(QStringLiteral("Message"));
    verticalLayout->addWidget(messageLabel);
    horizontalLayout->addWidget(widget);
  }
};

} // namespace impl

MessageItem::MessageItem(AccountDatabase* database, const QString& userId, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mUi(new impl::MessageItemForm), mAccountDatabase(database), mUserId(userId) {
  mUi->setupUi(this);
}

MessageItem::~MessageItem() { delete mUi; }

void MessageItem::setMessageData(const qz::qzVariant::qzVariantMapImpl& data) {
  // Stored before updateBackgroundStyle is called below, which ignores any id other than this one.
  mMessageId = impl::messageText(data, "id");
  const auto critical = data.find("critical");
  // A missing "critical" key means not critical, so an update without it also takes the mark away
  // from a row that had it.
  mCritical = critical != data.end() && critical->second.toBool();
  mUi->messageLabel->setText(QString::fromStdString(impl::messageText(data, "msg")));
  updateBackgroundStyle(mMessageId);
  mUi->criticalIcon->setVisible(mCritical);
  mUi->untilLabel->setText(
      qz::qzQtUtils::HumanizeDateTime(static_cast<std::uint64_t>(QDateTime::currentSecsSinceEpoch()), true));
  // The row can be used without a database, and editAccount gives null for an unknown user; either
  // way there is no account to listen to.
  if (!mAccountDatabase) return;
  if (AccountItem* account = mAccountDatabase->editAccount(mUserId))
    connect(account, &AccountItem::messageRead, this, &MessageItem::updateBackgroundStyle, Qt::UniqueConnection);
}

// The account's signal carries the id of whichever message was read, so a row reacts only to its
// own. Exactly one of the two stripes is left visible, chosen by mCritical, which must therefore
// be set before the call.
void MessageItem::updateBackgroundStyle(std::string messageId) {
  if (messageId != mMessageId) return;
  mUi->frameCritical->setVisible(mCritical);
  mUi->frameRead->setVisible(!mCritical);
}

} // namespace kv::client
