#include <LumerisHubTray/Login.h>

#include <QLabel>
#include <QVariant>
#include <QVBoxLayout>

namespace kv {

Login::Login(ConnectionHandler* handler, QWidget* parent) : QWidget(parent), mHandler(handler) {
  auto* layout = new QVBoxLayout(this);
  layout->addStretch(1);
  mErrorLabel = new QLabel(this);
  mErrorLabel->setObjectName(QStringLiteral("errorLabel"));
  mErrorLabel->setStyleSheet(QStringLiteral("font-size:11pt"));
  mErrorLabel->setProperty("class", QStringLiteral("textError"));
  mErrorLabel->setWordWrap(true);
  mErrorLabel->setOpenExternalLinks(true);
  mErrorLabel->setMinimumHeight(42);
  mErrorLabel->hide();
  layout->addWidget(mErrorLabel);
}

Login::~Login() = default;

QString Login::errorMessage() const { return mErrorLabel->text(); }

void Login::showErrorMessage(const QString& message) {
  mErrorLabel->setText(message);
  mErrorLabel->setVisible(!message.isEmpty());
}

} // namespace kv
