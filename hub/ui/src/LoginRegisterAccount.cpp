#include <LumerisHubTray/LoginRegisterAccount.h>

namespace kv {

LoginRegisterAccount::LoginRegisterAccount(UsersHandler* usersHandler, QWidget* parent)
    : QWidget(parent), mUsersHandler(usersHandler) {
  setObjectName(QStringLiteral("LoginRegisterAccount"));
  resetForm();
}

LoginRegisterAccount::~LoginRegisterAccount() = default;

void LoginRegisterAccount::showError(const QString& message) {
  setEnabled(true);
  mError = message;
}

void LoginRegisterAccount::handleStateChange(int newState) {
  if (newState == 1 || newState == 2) setEnabled(true);
}

void LoginRegisterAccount::resetForm() { showError(QString()); }

} // namespace kv
