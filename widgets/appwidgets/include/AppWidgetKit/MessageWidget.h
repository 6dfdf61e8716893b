#pragma once

#include <AppWidgetKit/AppWidgetKitExport.h>

#include <qzGlView/qzResizableWidget.h>

#include <qzSystem/qzVariant.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <QPointer>
#include <QString>

#include <map>
#include <string>

namespace kv::client {

class AccountDatabase;
class MessageItem;

namespace impl {
struct MessageWidgetForm;
}

/// The server messages of one account, newest first, or an empty-state
/// picture when there is none: a frameless popup resizable from its left and
/// bottom edges. A message that is updated or withdrawn becomes unread again
/// in the account. The database is not owned and may die first; the items
/// are children of the widget. GUI thread only.
class APPWIDGETKIT_EXPORT MessageWidget : public qz::qzResizableWidget {
  Q_OBJECT
public:
  enum MessageOperation {
    MessageIgnored = 0,
    MessageAdded = 1,
    MessageUpdated = 2,
    MessageRemoved = 3,
    MessageInvalid = 4
  };

  explicit MessageWidget(AccountDatabase* database, QWidget* parent = nullptr,
                         Qt::WindowFlags flags = Qt::WindowFlags());
  ~MessageWidget() override;

  /// The account whose read list the widget keeps.
  void setUserId(const QString& userId);
  const QString& getUserId() const { return mUserId; }

  /// Adds, updates or withdraws the message of the map's "id"; a message
  /// without "msg" text withdraws it.
  MessageOperation appendMessage(const qz::qzVariant::qzVariantMapImpl& message);
  /// Deletes every item.
  void clear();

  /// The number of messages shown.
  std::size_t getMessageCount() const { return mMessageItems.size(); }

private:
  void markUnread(const std::string& messageId);
  void showEmptyState();

  impl::MessageWidgetForm* mUi;
  QPointer<AccountDatabase> mAccountDatabase;
  QString mUserId;
  std::map<std::string, MessageItem*> mMessageItems;
};

} // namespace kv::client
