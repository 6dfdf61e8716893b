#pragma once

#include <AppWidgetKit/AppWidgetKitExport.h>

#include <qzSystem/qzVariant.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <string>

namespace kv::client {

class AccountDatabase;

namespace impl {
struct MessageItemForm;
}

/// One server message of the list: a stripe (red for a critical message,
/// blue otherwise), the warning icon of a critical one, the time it arrived
/// and the text, always shown as plain text (it comes from a server).
/// The database is not owned and may die first. GUI thread only.
class APPWIDGETKIT_EXPORT MessageItem : public QWidget {
  Q_OBJECT
public:
  MessageItem(AccountDatabase* database, const QString& userId, QWidget* parent = nullptr,
              Qt::WindowFlags flags = Qt::WindowFlags());
  ~MessageItem() override;

  /// Takes "id", "critical" and "msg" of a server message.
  void setMessageData(const qz::qzVariant::qzVariantMapImpl& data);

  const std::string& getMessageId() const { return mMessageId; }
  bool isCritical() const { return mCritical; }

public slots:
  /// Shows the stripe of the message's kind when the id is this item's.
  void updateBackgroundStyle(std::string messageId);

private:
  impl::MessageItemForm* mUi;
  QPointer<AccountDatabase> mAccountDatabase;
  QString mUserId;
  bool mCritical = false;
  std::string mMessageId;
};

} // namespace kv::client
